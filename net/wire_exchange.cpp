#include "net/wire_exchange.h"

#include "net/socket_wait.h"
#include "net/status_line.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace vantrel::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Generous for any real reply head, cookies included, yet a server that streams header
// lines without end cannot grow memory without end.
constexpr std::size_t kMaxHeadBytes = 64u * 1024u;
// Bytes received but not yet turned into body: the head and what came with it, then at
// most an unfinished chunk header or trailer. Without a cap, a chunk header that never
// ends would be kept whole in memory until the reply's time limit.
constexpr std::size_t kMaxPendingBytes = 2 * kMaxHeadBytes;

bool isOverCap(const error_code& ec) {
    return ec == http::error::body_limit || ec == http::error::buffer_overflow;
}

std::string describe(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

bool isClosedByPeer(const error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == http::error::partial_message;
}

// A non-blocking socket read and written through as a blocking stream, except that
// every wait ends at the current deadline with timed_out. Asio and Beast read and
// write through it as through any synchronous stream.
class DeadlineStream {
public:
    explicit DeadlineStream(tcp::socket& socket) : socket_(socket) {}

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
    // The throwing forms the stream concepts ask for; the exchange never uses them.
    template <class Buffers> std::size_t read_some(const Buffers& buffers) {
        error_code ec;
        const auto size = read_some(buffers, ec);
        if (ec) {
            throw boost::system::system_error(ec);
        }
        return size;
    }
    template <class Buffers> std::size_t write_some(const Buffers& buffers) {
        error_code ec;
        const auto size = write_some(buffers, ec);
        if (ec) {
            throw boost::system::system_error(ec);
        }
        return size;
    }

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

void setFailure(WireResult& result, TransportError error, std::string reason) {
    HttpOutcome& outcome = result.outcome;
    outcome = HttpOutcome{};
    outcome.kind = OutcomeKind::OtherFailure;
    outcome.error = error;
    outcome.reason = std::move(reason);
}

// Reading and classifying the reply once the request is out. `Stream` is the socket's
// DeadlineStream, or an in-memory one for checking the reading on its own.
template <class Stream> class ReplyReader {
public:
    ReplyReader(Stream& stream, const ExchangeLimits& limits, Clock::time_point replyDeadline,
                WireResult& result)
        : stream_(stream), limits_(limits), replyDeadline_(replyDeadline), result_(result) {}

    void read() {
        std::string raw;
        std::size_t headSize = 0;
        StatusLine status;
        if (!readHead(raw, headSize, status)) {
            return;
        }

        // The parser gets a stand-in status line it accepts, then the real header
        // fields and whatever body bytes already arrived.
        const auto lineEnd = raw.find("\r\n");
        const std::string framing = framingStatusLine(status);
        const std::string_view afterStatusLine = std::string_view(raw).substr(lineEnd + 2);
        beast::flat_buffer buffer(kMaxPendingBytes);
        buffer.commit(asio::buffer_copy(buffer.prepare(framing.size() + afterStatusLine.size()),
                                        std::array<asio::const_buffer, 2>{
                                            asio::buffer(framing), asio::buffer(afterStatusLine)}));

        http::response_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(headSize + framing.size()));
        parser.body_limit(limits_.maxBodyBytes);
        error_code ec;
        http::read_header(stream_, buffer, parser, ec);
        if (ec) {
            failReadingBody(ec, "malformed reply header (" + ec.message() + ")");
            return;
        }

        const auto& message = parser.get();
        const auto [cookiesBegin, cookiesEnd] = message.equal_range(http::field::set_cookie);
        for (auto field = cookiesBegin; field != cookiesEnd; ++field) {
            result_.setCookies.emplace_back(field->value());
        }
        const bool plainReply =
            isPlainReply(status.code, message.find(http::field::location) != message.end());

        if (plainReply && !parser.is_done()) {
            http::read(stream_, buffer, parser, ec);
            if (ec) {
                failReadingBody(ec, ec.message());
                return;
            }
        }
        // An error body is read as far as it comes: each piece must follow the last
        // within the error-body limit, and whatever arrived is the error body.
        while (!plainReply && !parser.is_done()) {
            stream_.expiresAt(std::min(Clock::now() + limits_.errorBody, replyDeadline_));
            http::read_some(stream_, buffer, parser, ec);
            if (isOverCap(ec)) {
                failReadingBody(ec, ec.message());
                return;
            }
            if (ec) {
                break;
            }
        }

        auto& outcome = result_.outcome;
        outcome.kind = plainReply ? OutcomeKind::Reply : OutcomeKind::ProtocolFailure;
        outcome.statusCode = status.code;
        outcome.statusLine = raw.substr(0, lineEnd);
        outcome.body = std::move(parser.get().body());
    }

private:
    // Reads up to the end of the final reply's header; 1xx heads before it are dropped.
    bool readHead(std::string& raw, std::size_t& headSize, StatusLine& status) {
        for (;;) {
            error_code ec;
            const std::size_t size =
                asio::read_until(stream_, asio::dynamic_buffer(raw, kMaxHeadBytes), "\r\n\r\n", ec);
            if (ec) {
                failReadingHead(ec, raw);
                return false;
            }
            status = parseStatusLine(std::string_view(raw).substr(0, raw.find("\r\n")));
            if (isInterimStatus(status.code)) {
                raw.erase(0, size);
                continue;
            }
            headSize = size;
            return true;
        }
    }

    void failReadingHead(const error_code& ec, const std::string& raw) {
        if (stream_.timedOut()) {
            fail(TransportError::Timeout, "read: no reply within " + describe(limits_.reply));
        } else if (ec == asio::error::not_found) {
            fail(TransportError::ReplyTooLarge,
                 "read: reply header over " + std::to_string(kMaxHeadBytes) + " bytes");
        } else if (isClosedByPeer(ec) && raw.find("\r\n") == std::string::npos) {
            fail(TransportError::ConnectionClosed,
                 "read: the server closed the connection before a status line");
        } else if (isClosedByPeer(ec)) {
            fail(TransportError::ConnectionClosed,
                 "read: the server closed the connection inside the reply header");
        } else {
            fail(TransportError::Io, "read: " + ec.message());
        }
    }

    void failReadingBody(const error_code& ec, const std::string& otherwise) {
        if (ec == http::error::body_limit) {
            fail(TransportError::ReplyTooLarge,
                 "read: reply body over " + std::to_string(limits_.maxBodyBytes) + " bytes");
        } else if (ec == http::error::buffer_overflow) {
            fail(TransportError::ReplyTooLarge, "read: a chunk header or trailer over " +
                                                    std::to_string(kMaxPendingBytes) + " bytes");
        } else if (stream_.timedOut()) {
            fail(TransportError::Timeout,
                 "read: the reply was not complete within " + describe(limits_.reply));
        } else if (isClosedByPeer(ec)) {
            fail(TransportError::ConnectionClosed,
                 "read: the server closed the connection before the reply was complete");
        } else {
            fail(TransportError::Io, "read: " + otherwise);
        }
    }

    void fail(TransportError error, std::string reason) {
        setFailure(result_, error, std::move(reason));
    }

    Stream& stream_;
    const ExchangeLimits& limits_;
    Clock::time_point replyDeadline_;
    WireResult& result_;
};

// Bytes already received, read back as a connection would deliver them, a piece at a
// time, and then its end. Has no clock: nothing here can time out.
class MemoryStream {
public:
    MemoryStream(std::string_view bytes, std::size_t pieceBytes)
        : rest_(bytes), pieceBytes_(pieceBytes == 0 ? bytes.size() : pieceBytes) {}

    void expiresAt(Clock::time_point) {}
    bool timedOut() const { return false; }

    template <class Buffers> std::size_t read_some(const Buffers& buffers, error_code& ec) {
        ec = {};
        if (rest_.empty()) {
            ec = asio::error::eof;
            return 0;
        }
        const std::size_t size =
            asio::buffer_copy(buffers, asio::buffer(rest_.substr(0, pieceBytes_)));
        rest_.remove_prefix(size);
        return size;
    }
    template <class Buffers> std::size_t read_some(const Buffers& buffers) {
        error_code ec;
        const auto size = read_some(buffers, ec);
        if (ec) {
            throw boost::system::system_error(ec);
        }
        return size;
    }

private:
    std::string_view rest_;
    std::size_t pieceBytes_;
};

class Exchange {
public:
    Exchange(asio::io_context& io, const HttpAddress& address, std::string_view head,
             std::string_view body, const ExchangeLimits& limits)
        : io_(io), address_(address), head_(head), body_(body), limits_(limits), socket_(io),
          stream_(socket_) {}

    WireResult run() {
        if (connect() && send()) {
            ReplyReader<DeadlineStream>(stream_, limits_, replyDeadline_, result_).read();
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
                                                  describe(limits_.connect));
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

    bool send() {
        replyDeadline_ = Clock::now() + limits_.reply;
        stream_.expiresAt(replyDeadline_);
        const std::array<asio::const_buffer, 2> request{asio::buffer(head_), asio::buffer(body_)};
        error_code ec;
        asio::write(stream_, request, ec);
        if (!ec) {
            return true;
        }
        if (stream_.timedOut()) {
            fail(TransportError::Timeout,
                 "write: the request was not taken within " + describe(limits_.reply));
        } else {
            fail(TransportError::Io, "write: " + ec.message());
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

WireResult readReplyFromBytes(std::string_view received, std::size_t pieceBytes,
                              const ExchangeLimits& limits) {
    MemoryStream stream(received, pieceBytes);
    WireResult result;
    ReplyReader<MemoryStream>(stream, limits, Clock::time_point::max(), result).read();
    return result;
}

bool isPlainReply(int statusCode, bool hasLocation) {
    return statusCode >= 200 && statusCode <= 299 && !hasLocation;
}

WireResult exchangeOnWire(const HttpAddress& address, std::string_view head, std::string_view body,
                          const ExchangeLimits& limits) {
    // Sockets need a context to belong to; it never runs, since every wait is a
    // deadline wait on the socket itself. One per thread: setting one up costs more
    // system calls than a loopback round trip makes.
    thread_local asio::io_context socketContext(1);
    return Exchange(socketContext, address, head, body, limits).run();
}

} // namespace vantrel::net
