#include "net/wire_exchange.h"

#include "net/exchange_steps.h"
#include "net/socket_wait.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace vantrel::net {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// A non-blocking socket read and written through as a blocking stream, except that
// every wait ends at the current deadline with timed_out. Asio and Beast read and
// write through it as through any synchronous stream.
class DeadlineStream : public ThrowingStreamForms<DeadlineStream> {
public:
    DeadlineStream(tcp::socket& socket, const Cancellation* cancel)
        : socket_(socket), cancel_(cancel) {}

    // What Asio's TLS stream asks of the stream it runs over.
    using lowest_layer_type = tcp::socket::lowest_layer_type;
    using executor_type = tcp::socket::executor_type;
    lowest_layer_type& lowest_layer() { return socket_.lowest_layer(); }
    executor_type get_executor() { return socket_.get_executor(); }

    void expiresAt(Clock::time_point deadline) { deadline_ = deadline; }
    bool timedOut() const { return timedOut_; }

    template <class Buffers> std::size_t read_some(const Buffers& buffers, error_code& ec) {
        // Right after the request went out the answer cannot be there yet: wait first
        // rather than spend a read on finding that out.
        const bool waitFirst = std::exchange(justWrote_, false);
        return transfer(SocketWait::Readable, waitFirst, ec,
                        [&](error_code& e) { return socket_.read_some(buffers, e); });
    }
    template <class Buffers> std::size_t write_some(const Buffers& buffers, error_code& ec) {
        justWrote_ = true;
        return transfer(SocketWait::Writable, false, ec,
                        [&](error_code& e) { return socket_.write_some(buffers, e); });
    }
    using ThrowingStreamForms::read_some;
    using ThrowingStreamForms::write_some;

private:
    template <class Transfer>
    std::size_t transfer(SocketWait wait, bool waitFirst, error_code& ec, const Transfer& attempt) {
        for (;;) {
            if (!waitFirst) {
                const std::size_t size = attempt(ec);
                if (ec != asio::error::would_block && ec != asio::error::try_again) {
                    return size;
                }
            }
            waitFirst = false;
            if (!waitForSocket(socket_.native_handle(), wait, deadline_, ec, cancel_)) {
                if (!ec) {
                    timedOut_ = true;
                    ec = asio::error::timed_out;
                }
                return 0;
            }
        }
    }

    tcp::socket& socket_;
    const Cancellation* cancel_;
    Clock::time_point deadline_ = Clock::time_point::max();
    bool timedOut_ = false;
    bool justWrote_ = false;
};

class Exchange {
public:
    Exchange(asio::io_context& io, const HttpAddress& address, std::string_view head,
             std::string_view body, const ExchangeLimits& limits, const Cancellation* cancel)
        : io_(io), address_(address), head_(head), body_(body), limits_(limits), cancel_(cancel),
          socket_(io), stream_(socket_, cancel) {}

    WireResult run(const TlsContext* tls) {
        if (cancelled()) {
            return std::move(result_);
        }
        if (connect()) {
            if (tls) {
                TlsStream<DeadlineStream> secure(stream_, *tls);
                if (shakeHands(secure, *tls, address_.host, address_.hostHeader, limits_.connect,
                               result_)) {
                    communicate(secure);
                }
            } else {
                communicate(stream_);
            }
        }
        error_code ignored;
        socket_.close(ignored);
        // However far it got: a reply read in full before the cancel counts as cancelled
        // too, since whoever cancelled wants none of it.
        cancelled();
        return std::move(result_);
    }

private:
    // Sets the outcome to Cancelled when it is.
    bool cancelled() {
        if (cancel_ == nullptr || !cancel_->cancelled()) {
            return false;
        }
        result_ = {};
        setFailure(result_, TransportError::Cancelled, "cancelled");
        return true;
    }

    bool connect() {
        // A waiter keeps a window painting while the name is looked up.
        const auto endpoints = findEndpoints(io_, address_, result_);
        if (endpoints.empty()) {
            return false;
        }
        error_code ec;
        const auto deadline = Clock::now() + limits_.connect;
        error_code last = asio::error::host_not_found;
        for (const auto& endpoint : endpoints) {
            if (cancel_ != nullptr && cancel_->cancelled()) {
                return false; // not even a connection once cancelled; said by run()
            }
            socket_.close(ec);
            socket_.open(endpoint.protocol(), ec);
            if (!ec) {
                socket_.non_blocking(true, ec);
            }
            if (!ec) {
                connectSocket(socket_.native_handle(), endpoint, deadline, ec, cancel_);
            }
            if (ec == asio::error::operation_aborted) {
                return false; // said by run()
            }
            if (ec == asio::error::timed_out || ec == asio::error::connection_reset) {
                fail(ec);
                return false;
            }
            if (!ec) {
                return true;
            }
            last = ec;
        }
        fail(last);
        return false;
    }

    template <class Stream> void communicate(Stream& stream) {
        sendAndRead(stream, head_, body_, limits_, result_);
    }

    void fail(const error_code& connectError) {
        setConnectFailure(result_, connectError, address_.hostHeader, limits_.connect);
    }

    void fail(TransportError error, std::string reason) {
        setFailure(result_, error, std::move(reason));
    }

    asio::io_context& io_;
    const HttpAddress& address_;
    std::string_view head_;
    std::string_view body_;
    ExchangeLimits limits_;
    const Cancellation* cancel_;
    tcp::socket socket_;
    DeadlineStream stream_;
    WireResult result_;
};

} // namespace

WireResult exchangeOnWire(const HttpAddress& address, std::string_view head, std::string_view body,
                          const ExchangeLimits& limits, const TlsContext* tls,
                          const Cancellation* cancel) {
    // Sockets need a context to belong to; it never runs, since every wait is a
    // deadline wait on the socket itself. One per thread: setting one up costs more
    // system calls than a loopback round trip makes.
    thread_local asio::io_context socketContext(1);
    return Exchange(socketContext, address, head, body, limits, cancel).run(tls);
}

} // namespace vantrel::net
