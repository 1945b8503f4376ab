#include "net/wire_exchange.h"

#include "net/reply_reader.h"
#include "net/socket_wait.h"
#include "net/tls_stream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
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
    explicit DeadlineStream(tcp::socket& socket) : socket_(socket) {}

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
            if (!waitForSocket(socket_.native_handle(), wait, deadline_, ec)) {
                if (!ec) {
                    timedOut_ = true;
                    ec = asio::error::timed_out;
                }
                return 0;
            }
        }
    }

    tcp::socket& socket_;
    Clock::time_point deadline_ = Clock::time_point::max();
    bool timedOut_ = false;
    bool justWrote_ = false;
};

class Exchange {
public:
    Exchange(asio::io_context& io, const HttpAddress& address, std::string_view head,
             std::string_view body, const ExchangeLimits& limits)
        : io_(io), address_(address), head_(head), body_(body), limits_(limits), socket_(io),
          stream_(socket_) {}

    WireResult run(const TlsContext* tls) {
        if (connect()) {
            if (tls) {
                TlsStream<DeadlineStream> secure(stream_, *tls);
                if (handshake(secure, *tls)) {
                    communicate(secure);
                }
            } else {
                communicate(stream_);
            }
        }
        error_code ignored;
        socket_.close(ignored);
        return std::move(result_);
    }

private:
    bool connect() {
        std::vector<tcp::endpoint> endpoints;
        error_code ec;
        const auto literal = asio::ip::make_address(address_.host, ec);
        if (!ec) {
            endpoints.emplace_back(literal, address_.port);
        } else {
            // Name lookup cannot be cut short, so it runs under the system resolver's own
            // limits; a waiter keeps a window painting meanwhile.
            tcp::resolver resolver(io_);
            const auto found = resolver.resolve(address_.host, std::to_string(address_.port),
                                                tcp::resolver::numeric_service, ec);
            if (ec) {
                fail(TransportError::NameLookup,
                     "resolve: '" + address_.host + "' not found (" + ec.message() + ")");
                return false;
            }
            for (const auto& entry : found) {
                endpoints.push_back(entry.endpoint());
            }
        }

        const auto deadline = Clock::now() + limits_.connect;
        error_code last = asio::error::host_not_found;
        for (const auto& endpoint : endpoints) {
            socket_.close(ec);
            socket_.open(endpoint.protocol(), ec);
            if (!ec) {
                socket_.non_blocking(true, ec);
            }
            if (!ec) {
                connectSocket(socket_.native_handle(), endpoint, deadline, ec);
            }
            if (ec == asio::error::timed_out) {
                fail(TransportError::Timeout, "connect: " + address_.hostHeader +
                                                  " did not answer within " +
                                                  describeLimit(limits_.connect));
                return false;
            }
            if (ec == asio::error::connection_reset) {
                fail(TransportError::ConnectionClosed,
                     "connect: the server reset the connection as soon as it accepted it");
                return false;
            }
            if (!ec) {
                return true;
            }
            last = ec;
        }
        if (last == asio::error::connection_refused) {
            fail(TransportError::ConnectionRefused,
                 "connect: " + address_.hostHeader + " refused the connection");
        } else {
            fail(TransportError::ConnectFailed,
                 "connect: " + address_.hostHeader + " (" + last.message() + ")");
        }
        return false;
    }

    bool handshake(TlsStream<DeadlineStream>& secure, const TlsContext& tls) {
        stream_.expiresAt(Clock::now() + limits_.connect);
        error_code ec;
        secure.handshake(address_.host, tls.verifiesPeer(), ec);
        if (!ec) {
            return true;
        }
        if (secure.timedOut()) {
            fail(TransportError::Timeout, "tls handshake: " + address_.hostHeader +
                                              " did not complete it within " +
                                              describeLimit(limits_.connect));
        } else if (!secure.verifyFailure().empty()) {
            fail(TransportError::Tls, "tls handshake: " + secure.verifyFailure());
        } else if (isClosedByPeer(ec) || ec == asio::ssl::error::stream_truncated ||
                   ec == asio::error::broken_pipe) {
            fail(TransportError::Tls, "tls handshake: " + address_.hostHeader +
                                          " closed the connection (" + ec.message() + ")");
        } else {
            fail(TransportError::Tls, "tls handshake: " + ec.message());
        }
        return false;
    }

    template <class Stream> void communicate(Stream& stream) {
        if (send(stream)) {
            ReplyReader<Stream>(stream, limits_, replyDeadline_, result_).read();
        }
    }

    // True once the whole request is out; false when the exchange ended here, with its
    // outcome set.
    template <class Stream> bool send(Stream& stream) {
        replyDeadline_ = Clock::now() + limits_.reply;
        stream.expiresAt(replyDeadline_);
        const std::array<asio::const_buffer, 2> request{asio::buffer(head_), asio::buffer(body_)};
        error_code ec;
        asio::write(stream, request, ec);
        if (!ec) {
            return true;
        }
        if (stream.timedOut()) {
            fail(TransportError::Timeout,
                 "write: the request was not taken within " + describeLimit(limits_.reply));
            return false;
        }
        // A server may answer before it has read the whole request (a 403 for a body it
        // will not take) and close: that answer is the outcome. A write to a closed
        // connection raises no SIGPIPE: Asio sends with MSG_NOSIGNAL, or sets
        // SO_NOSIGPIPE where there is no such flag.
        ReplyReader<Stream>(stream, limits_, replyDeadline_, result_).read();
        if (result_.outcome.error == TransportError::ConnectionClosed) {
            if (isClosedByPeer(ec) || ec == asio::error::broken_pipe) {
                fail(TransportError::ConnectionClosed,
                     "write: the server " + std::string(endedHow(ec)) +
                         " the connection before taking the whole request");
            } else {
                fail(TransportError::Io, "write: " + ec.message());
            }
        }
        return false;
    }

    void fail(TransportError error, std::string reason) {
        setFailure(result_, error, std::move(reason));
    }

    asio::io_context& io_;
    const HttpAddress& address_;
    std::string_view head_;
    std::string_view body_;
    ExchangeLimits limits_;
    tcp::socket socket_;
    DeadlineStream stream_;
    Clock::time_point replyDeadline_;
    WireResult result_;
};

} // namespace

WireResult exchangeOnWire(const HttpAddress& address, std::string_view head, std::string_view body,
                          const ExchangeLimits& limits, const TlsContext* tls) {
    // Sockets need a context to belong to; it never runs, since every wait is a
    // deadline wait on the socket itself. One per thread: setting one up costs more
    // system calls than a loopback round trip makes.
    thread_local asio::io_context socketContext(1);
    return Exchange(socketContext, address, head, body, limits).run(tls);
}

} // namespace vantrel::net
