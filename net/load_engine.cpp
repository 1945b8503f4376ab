#include "net/load_engine.h"

#include "net/ascii_text.h"
#include "net/exchange_steps.h"
#include "net/request_head.h"
#include "net/status_line.h"
#include "net/tls_context.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>

#include <barrier>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::net {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;
using std::chrono::microseconds;
// Each connection's context's own executor type rather than the type-erased one: every
// completion and every resumption of a coroutine goes through it.
using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using Timer = asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Executor>;
using Yield = asio::basic_yield_context<Executor>;

// When a connection's current deadline passes, cancels the operation waiting on its
// socket. One timer per connection, moved only when the deadline comes earlier than the
// wait it has: a push's deadline lies a reply's limit past the last one, so the wait
// usually ends before the deadline, finds it moved on and waits again, once per limit
// rather than twice per push. Shared with its pending wait, which may run after the
// connection is gone; it runs on the connection's thread, as the coroutine does.
class DeadlineWatch : public std::enable_shared_from_this<DeadlineWatch> {
public:
    DeadlineWatch(Socket& socket, const Executor& executor) : socket_(&socket), timer_(executor) {}

    void expiresAt(Clock::time_point deadline) {
        deadline_ = deadline;
        timedOut_ = false;
    }
    bool timedOut() const { return timedOut_; }

    // Around each operation on the socket.
    void begin() {
        busy_ = true;
        if (deadline_ < waitEnds_) {
            waitUntil(deadline_);
        }
    }
    void end() { busy_ = false; }

    // The connection is going: the pending wait, if any, must not touch it.
    void stop() {
        socket_ = nullptr;
        timer_.cancel();
    }

private:
    void waitUntil(Clock::time_point until) {
        waitEnds_ = until;
        timer_.expires_at(until);
        timer_.async_wait([self = shared_from_this(), wait = ++waits_](const error_code& ec) {
            self->fired(wait, ec);
        });
    }

    void fired(std::uint64_t wait, const error_code& ec) {
        // A wait moved earlier or stopped ends too, after the one that replaced it began.
        if (ec == asio::error::operation_aborted || wait != waits_ || socket_ == nullptr) {
            return;
        }
        waitEnds_ = Clock::time_point::max();
        if (Clock::now() < deadline_) {
            if (deadline_ != Clock::time_point::max()) {
                waitUntil(deadline_);
            }
        } else if (busy_) {
            timedOut_ = true;
            error_code ignored;
            socket_->cancel(ignored);
        }
        // Otherwise the next operation finds its deadline passed and times out at once.
    }

    Socket* socket_;
    Timer timer_;
    Clock::time_point deadline_ = Clock::time_point::max();
    Clock::time_point waitEnds_ = Clock::time_point::max(); // max: no wait pending
    std::uint64_t waits_ = 0;
    bool busy_ = false;
    bool timedOut_ = false;
};

// A connection read and written as a blocking stream by a coroutine: each wait suspends
// the coroutine instead of a thread, and ends at the current deadline with timed_out.
// The reply reader and the TLS stream run over it as over the single exchange's stream.
class CoroutineStream : public ThrowingStreamForms<CoroutineStream> {
public:
    CoroutineStream(Socket& socket, const Yield& yield)
        : socket_(socket), yield_(yield),
          watch_(std::make_shared<DeadlineWatch>(socket, yield.get_executor())) {}
    ~CoroutineStream() { watch_->stop(); }
    CoroutineStream(const CoroutineStream&) = delete;
    CoroutineStream& operator=(const CoroutineStream&) = delete;

    // What Asio's TLS stream asks of the stream it runs over.
    using lowest_layer_type = Socket::lowest_layer_type;
    using executor_type = Socket::executor_type;
    lowest_layer_type& lowest_layer() { return socket_.lowest_layer(); }
    executor_type get_executor() { return socket_.get_executor(); }

    void expiresAt(Clock::time_point deadline) { watch_->expiresAt(deadline); }
    bool timedOut() const { return watch_->timedOut(); }

    template <class Buffers> std::size_t read_some(const Buffers& buffers, error_code& ec) {
        watch_->begin();
        return settled(socket_.async_read_some(buffers, yield_[ec]), ec);
    }
    template <class Buffers> std::size_t write_some(const Buffers& buffers, error_code& ec) {
        watch_->begin();
        return settled(socket_.async_write_some(buffers, yield_[ec]), ec);
    }
    using ThrowingStreamForms::read_some;
    using ThrowingStreamForms::write_some;

    // Connects to the first of `endpoints` that takes the connection, by the current
    // deadline for them all.
    void connect(const std::vector<tcp::endpoint>& endpoints, error_code& ec) {
        ec = asio::error::host_not_found;
        for (const auto& endpoint : endpoints) {
            error_code ignored;
            socket_.close(ignored);
            watch_->begin();
            socket_.async_connect(endpoint, yield_[ec]);
            settled(0, ec);
            if (!ec || ec == asio::error::timed_out) {
                return;
            }
        }
    }

private:
    std::size_t settled(std::size_t size, error_code& ec) {
        watch_->end();
        if (ec == asio::error::operation_aborted && watch_->timedOut()) {
            ec = asio::error::timed_out;
        }
        return size;
    }

    Socket& socket_;
    const Yield& yield_;
    std::shared_ptr<DeadlineWatch> watch_;
};

// What every connection of a run shares.
struct Run {
    Run(const LoadOptions& runOptions, const std::function<LoadRequestMaker()>& makers,
        const LoadSink& outcomes, const std::atomic<bool>* stopFlag)
        : options(runOptions), makerPerConnection(makers), sink(outcomes), stop(stopFlag),
          start(Clock::now()) {}

    const LoadOptions& options;
    std::optional<RequestHeadTemplate> head;
    bool takesQuery = true; // false: the address ends in a fragment, which swallows it
    std::string hostHeader;
    std::string host;
    std::vector<tcp::endpoint> endpoints;
    std::shared_ptr<const TlsContext> tls;
    const std::function<LoadRequestMaker()>& makerPerConnection;
    const LoadSink& sink;
    const std::atomic<bool>* stop;
    Clock::time_point start;     // closed loop: once the connections are open
    Clock::time_point end;       // closed loop: no request starts after it
    std::uint64_t scheduled = 0; // open loop: how many requests the run holds
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> opened{0};
    std::mutex mutex; // the maker factory and the first failure
    std::exception_ptr failure;
    std::atomic<bool> failed{false};

    bool openLoop() const { return options.rate > 0; }
    bool stopped() const {
        return failed.load(std::memory_order_relaxed) ||
               (stop != nullptr && stop->load(std::memory_order_relaxed));
    }
};

// One keep-alive connection, reopened whenever it ends, carrying requests one after the
// other until the run is over.
class Connection {
public:
    Connection(Run& run, const Yield& yield)
        : run_(run), yield_(yield), socket_(yield.get_executor()), stream_(socket_, yield_),
          timer_(yield.get_executor()) {
        const std::lock_guard lock(run_.mutex);
        make_ = run_.makerPerConnection();
    }

    // Before the run's clock starts. A failure is kept as the first push's outcome rather
    // than tried again at once.
    void open() {
        WireResult result;
        if (!connect(result)) {
            close();
            openFailure_ = std::move(result);
        }
    }

    void carry() {
        for (;;) {
            if (run_.stopped()) {
                break;
            }
            Clock::time_point startAt;
            std::uint64_t index = 0;
            if (run_.openLoop()) {
                index = run_.next.fetch_add(1, std::memory_order_relaxed);
                if (index >= run_.scheduled) {
                    break;
                }
                // The latency counts from here even when this request goes out later:
                // a server that stalls the connections stalls the requests behind them.
                startAt = run_.start +
                          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                              static_cast<double>(index) / run_.options.rate));
                if (startAt > Clock::now()) {
                    timer_.expires_at(startAt);
                    error_code ignored;
                    timer_.async_wait(yield_[ignored]);
                }
            } else {
                if (Clock::now() >= run_.end) {
                    break;
                }
                index = run_.next.fetch_add(1, std::memory_order_relaxed);
            }
            WireResult result;
            if (run_.openLoop() && Clock::now() - startAt > run_.options.limits.reply) {
                // Its whole time limit went by waiting for a free connection: it has
                // failed already, and sending it now would only keep the run going long
                // after its end behind a server that stalls.
                setFailure(result, TransportError::Timeout,
                           "queue: no connection was free within " +
                               describeLimit(run_.options.limits.reply) +
                               " of the push's scheduled start");
            } else {
                make_(index, request_);
                if (!run_.openLoop()) {
                    startAt = Clock::now();
                }
                if (openFailure_) {
                    result = std::move(*openFailure_);
                    openFailure_.reset();
                } else {
                    result = exchange(request_);
                }
            }
            run_.sink(index, result.outcome,
                      std::chrono::duration_cast<microseconds>(Clock::now() - startAt));
            run_.sent.fetch_add(1, std::memory_order_relaxed);
            // The other replies that came with this one are timed before this connection
            // composes its next push, so that no reply's latency counts the client's own
            // work for other connections.
            asio::post(yield_);
        }
    }

    void close() {
        secure_.reset();
        error_code ignored;
        socket_.close(ignored);
        open_ = false;
    }

private:
    WireResult exchange(const LoadRequest& request) {
        WireResult result;
        run_.head->write(run_.takesQuery ? std::string_view(request.query) : std::string_view(),
                         request.body.size(), head_);
        const bool reused = open_;
        attempt(head_, request.body, result);
        // A kept connection the server closed meanwhile fails before any reply came: the
        // request goes again on a fresh one, as any keep-alive client does.
        if (reused && result.outcome.kind == OutcomeKind::OtherFailure &&
            (result.outcome.error == TransportError::ConnectionClosed ||
             result.outcome.error == TransportError::Io)) {
            result = WireResult{};
            attempt(head_, request.body, result);
        }
        return result;
    }

    void attempt(std::string_view head, std::string_view body, WireResult& result) {
        if (!open_ && !connect(result)) {
            close();
            return;
        }
        if (secure_) {
            sendAndRead(*secure_, head, body, run_.options.limits, result);
        } else {
            sendAndRead(stream_, head, body, run_.options.limits, result);
        }
        if (!keepsConnectionAfter(result.outcome)) {
            close();
        }
    }

    bool connect(WireResult& result) {
        run_.opened.fetch_add(1, std::memory_order_relaxed);
        const auto limit = run_.options.limits.connect;
        stream_.expiresAt(Clock::now() + limit);
        error_code ec;
        stream_.connect(run_.endpoints, ec);
        if (ec) {
            setConnectFailure(result, ec, run_.hostHeader, limit);
            return false;
        }
        error_code ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        open_ = true;
        if (run_.tls) {
            secure_ = std::make_unique<TlsStream<CoroutineStream>>(stream_, *run_.tls);
            return shakeHands(*secure_, *run_.tls, run_.host, run_.hostHeader, limit, result);
        }
        return true;
    }

    Run& run_;
    const Yield& yield_;
    Socket socket_;
    CoroutineStream stream_;
    std::unique_ptr<TlsStream<CoroutineStream>> secure_;
    Timer timer_;
    bool open_ = false;
    std::optional<WireResult> openFailure_;
    LoadRequestMaker make_;
    LoadRequest request_;
    std::string head_;
};

// Runs one step of a connection's coroutine; an exception is a bug or memory exhausted,
// and the run ends and says so.
template <class Step> void guarded(Run& run, const Step& step) {
    try {
        step();
    } catch (const std::exception&) {
        const std::lock_guard lock(run.mutex);
        if (!run.failure) {
            run.failure = std::current_exception();
        }
        run.failed.store(true);
    }
}

// Where every connection of a closed loop waits for all the others, twice. At the start,
// so that the run's clock starts once every connection is open or has failed to open: a
// run times the server's answers, not its own connections all opening at once (wrk, too,
// starts a request's clock when it writes it). At the end, so that no connection is
// closed and torn down while another still waits for its last reply: the teardown takes
// both sides' time, and that reply's latency would count it.
// The connections of one context wait on its timer; the last of them blocks its thread at
// a barrier until the other contexts' last have come, and `Completion` runs once then.
template <class Completion> class Rendezvous {
public:
    Rendezvous(const std::vector<std::unique_ptr<asio::io_context>>& contexts, int connections,
               Completion completion)
        : everyContext_(std::min(static_cast<std::ptrdiff_t>(contexts.size()),
                                 static_cast<std::ptrdiff_t>(connections)),
                        std::move(completion)) {
        for (const auto& context : contexts) {
            gates_.push_back(std::make_unique<Gate>(context->get_executor()));
        }
        for (int i = 0; i < connections; ++i) {
            ++gates_[static_cast<std::size_t>(i) % gates_.size()]->toArrive;
        }
    }

    // From connection `i`'s coroutine; returns once every connection has come.
    void meet(std::size_t i, const Yield& yield) {
        Gate& gate = *gates_[i % gates_.size()];
        if (--gate.toArrive > 0) {
            error_code ignored;
            gate.timer.async_wait(yield[ignored]);
            return;
        }
        everyContext_.arrive_and_wait();
        gate.timer.cancel();
    }

private:
    struct Gate {
        explicit Gate(const Executor& executor) : timer(executor) {
            timer.expires_at(Clock::time_point::max()); // moving it would end the waits
        }
        Timer timer;
        int toArrive = 0;
    };
    std::vector<std::unique_ptr<Gate>> gates_;
    std::barrier<Completion> everyContext_;
};

bool hasToken(std::string_view list, std::string_view token) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (ascii::equalsIgnoringCase(ascii::trim(list.substr(0, comma)), token)) {
            return true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

} // namespace

bool keepsConnectionAfter(const HttpOutcome& outcome) {
    if (outcome.kind == OutcomeKind::OtherFailure || outcome.bodyTruncated) {
        return false;
    }
    bool framed = outcome.statusCode == 204 || outcome.statusCode == 304;
    bool close = false;
    bool keepAlive = false;
    for (const auto& field : outcome.headers) {
        if (ascii::equalsIgnoringCase(field.name, "Connection")) {
            close = close || hasToken(field.value, "close");
            keepAlive = keepAlive || hasToken(field.value, "keep-alive");
        } else if (ascii::equalsIgnoringCase(field.name, "Content-Length") ||
                   ascii::equalsIgnoringCase(field.name, "Transfer-Encoding")) {
            framed = true;
        }
    }
    return framed && !close && (statusLineVersion(outcome.statusLine) == "HTTP/1.1" || keepAlive);
}

LoadTotals runLoad(const std::string& address, const LoadOptions& options,
                   const std::function<LoadRequestMaker()>& makerPerConnection,
                   const LoadSink& sink, const std::atomic<bool>* stop) {
    const AddressCheck check = parseHttpAddress(
        address, options.tls.enabled ? AcceptedSchemes::HttpAndHttps : AcceptedSchemes::HttpOnly);
    if (!check.address) {
        return failedWith<LoadTotals>(check);
    }
    // The platform keeps no cookies, so every head is the template's.
    RequestHeadTemplate head(HttpMethod::Post, *check.address, options.request, {});
    if (head.refused()) {
        return failedWith<LoadTotals>(
            {TransportError::BadAddress,
             "request: the " + head.badHeader() + " value holds a line break"});
    }
    std::shared_ptr<const TlsContext> tls;
    if (check.address->tls) {
        std::string failure;
        // A run reconnects whenever its server closes; resuming spares each new connection
        // the full handshake, as wrk does.
        tls = TlsContext::load(options.tls, failure, TlsContext::Sessions::Resumed);
        if (!tls) {
            return failedWith<LoadTotals>({TransportError::Tls, std::move(failure)});
        }
    }
    // Each thread runs a context of its own with its share of the connections, as wrk's
    // threads run a loop each: no strand to pass each step through, no thread waking
    // another. Nothing reaches a context from another thread, so it skips its locks.
    const int threads = std::max(1, options.threads);
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < threads; ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE));
    }
    WireResult lookup;
    auto endpoints = findEndpoints(*contexts.front(), *check.address, lookup);
    if (endpoints.empty()) {
        return failedWith<LoadTotals>(lookup.outcome);
    }

    Run run(options, makerPerConnection, sink, stop);
    run.head = std::move(head);
    // The address reader drops a fragment and all after it, a query appended included.
    run.takesQuery = address.find('#') == std::string::npos;
    run.hostHeader = check.address->hostHeader;
    run.host = check.address->host;
    run.endpoints = std::move(endpoints);
    run.tls = std::move(tls);
    if (run.openLoop()) {
        run.scheduled = static_cast<std::uint64_t>(
            options.rate * std::chrono::duration<double>(options.duration).count());
    }
    const int connections = std::max(1, options.connections);
    const auto clockStarts = [&run]() noexcept {
        run.start = Clock::now();
        run.end = run.start + run.options.duration;
    };
    // A closed loop's connections all carry pushes from its start to its end, so they open
    // together before its clock starts and close together after its last reply. An open
    // loop's open as their pushes come due: a connection opened early and left idle would
    // hold up a server that takes one connection at a time.
    const bool together = !run.openLoop();
    if (!together) {
        clockStarts();
    }
    Rendezvous opened(contexts, connections, clockStarts);
    Rendezvous closing(contexts, connections, []() noexcept {});
    for (int i = 0; i < connections; ++i) {
        const auto at = static_cast<std::size_t>(i);
        asio::spawn(
            contexts[at % contexts.size()]->get_executor(),
            [&run, together, at, &opened, &closing](const Yield& yield) {
                std::optional<Connection> connection;
                guarded(run, [&] {
                    connection.emplace(run, yield);
                    if (together) {
                        connection->open();
                    }
                });
                if (together) {
                    opened.meet(at, yield);
                }
                if (connection) {
                    guarded(run, [&] { connection->carry(); });
                }
                if (together) {
                    closing.meet(at, yield);
                }
                if (connection) {
                    connection->close();
                }
            },
            [](const std::exception_ptr&) {});
    }
    {
        std::vector<std::jthread> pool;
        for (std::size_t i = 1; i < contexts.size(); ++i) {
            pool.emplace_back([&io = *contexts[i]] { io.run(); });
        }
        contexts.front()->run();
    }
    if (run.failure) {
        std::rethrow_exception(run.failure);
    }
    LoadTotals totals;
    totals.sent = run.sent.load();
    totals.connectionsOpened = run.opened.load();
    totals.elapsed = std::chrono::duration_cast<microseconds>(Clock::now() - run.start);
    return totals;
}

} // namespace vantrel::net
