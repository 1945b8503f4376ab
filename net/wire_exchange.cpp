#include "net/wire_exchange.h"

#include "net/status_line.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <array>
#include <exception>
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

std::string describe(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

bool isClosedByPeer(const error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == http::error::partial_message;
}

// One exchange. Every step runs under a deadline; when it passes, the watchdog closes
// the socket and the step that was waiting reports the time-out.
class Exchange {
public:
    Exchange(asio::io_context& io, const HttpAddress& address, std::string_view head,
             std::string_view body, const ExchangeLimits& limits)
        : io_(io), address_(address), head_(head), body_(body), limits_(limits), socket_(io),
          watchdog_(io) {}

    asio::awaitable<void> run() {
        // Each co_await stands alone as an initialiser: GCC 12 miscompiles it inside a
        // condition.
        const bool connected = co_await connect();
        bool sent = false;
        if (connected) {
            sent = co_await send();
        }
        if (sent) {
            co_await receive();
        }
        stop();
    }

    void stop() {
        ++generation_;
        watchdog_.cancel();
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    WireResult result;

private:
    asio::awaitable<bool> connect() {
        std::vector<tcp::endpoint> endpoints;
        error_code ec;
        const auto literal = asio::ip::make_address(address_.host, ec);
        if (!ec) {
            endpoints.emplace_back(literal, address_.port);
        } else {
            // Name lookup has no cancellable form, so it runs under the system
            // resolver's own limits; the caller's thread choice keeps a window painting.
            tcp::resolver resolver(io_);
            const auto found = resolver.resolve(address_.host, std::to_string(address_.port),
                                                tcp::resolver::numeric_service, ec);
            if (ec) {
                fail(TransportError::NameLookup,
                     "resolve: '" + address_.host + "' not found (" + ec.message() + ")");
                co_return false;
            }
            for (const auto& entry : found) {
                endpoints.push_back(entry.endpoint());
            }
        }

        arm(Clock::now() + limits_.connect);
        error_code last = asio::error::host_not_found;
        for (const auto& endpoint : endpoints) {
            socket_.close(ec);
            socket_.open(endpoint.protocol(), ec);
            if (!ec) {
                co_await socket_.async_connect(endpoint,
                                               asio::redirect_error(asio::use_awaitable, ec));
            }
            if (timedOut_) {
                fail(TransportError::Timeout, "connect: " + address_.hostHeader +
                                                  " did not answer within " +
                                                  describe(limits_.connect));
                co_return false;
            }
            if (!ec) {
                co_return true;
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
        co_return false;
    }

    asio::awaitable<bool> send() {
        replyDeadline_ = Clock::now() + limits_.reply;
        arm(replyDeadline_);
        const std::array<asio::const_buffer, 2> request{asio::buffer(head_), asio::buffer(body_)};
        error_code ec;
        co_await asio::async_write(socket_, request, asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) {
            co_return true;
        }
        if (timedOut_) {
            fail(TransportError::Timeout,
                 "write: the request was not taken within " + describe(limits_.reply));
        } else {
            fail(TransportError::Io, "write: " + ec.message());
        }
        co_return false;
    }

    // Reads up to the end of the final reply's header; 1xx heads before it are dropped.
    asio::awaitable<bool> readHead(std::string& raw, std::size_t& headSize, StatusLine& status) {
        for (;;) {
            error_code ec;
            const std::size_t size = co_await asio::async_read_until(
                socket_, asio::dynamic_buffer(raw, kMaxHeadBytes), "\r\n\r\n",
                asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                failReadingHead(ec, raw);
                co_return false;
            }
            const auto lineEnd = raw.find("\r\n");
            status = parseStatusLine(std::string_view(raw).substr(0, lineEnd));
            if (isInterimStatus(status.code)) {
                raw.erase(0, size);
                continue;
            }
            headSize = size;
            co_return true;
        }
    }

    void failReadingHead(const error_code& ec, const std::string& raw) {
        if (timedOut_) {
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

    asio::awaitable<void> receive() {
        std::string raw;
        std::size_t headSize = 0;
        StatusLine status;
        const bool headRead = co_await readHead(raw, headSize, status);
        if (!headRead) {
            co_return;
        }

        // The parser gets a stand-in status line it accepts, then the real header
        // fields and whatever body bytes already arrived.
        const auto lineEnd = raw.find("\r\n");
        const std::string framing = framingStatusLine(status);
        const std::string_view afterStatusLine = std::string_view(raw).substr(lineEnd + 2);
        beast::flat_buffer buffer;
        buffer.commit(asio::buffer_copy(buffer.prepare(framing.size() + afterStatusLine.size()),
                                        std::array<asio::const_buffer, 2>{
                                            asio::buffer(framing), asio::buffer(afterStatusLine)}));

        http::response_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(headSize + framing.size()));
        parser.body_limit(limits_.maxBodyBytes);
        error_code ec;
        co_await http::async_read_header(socket_, buffer, parser,
                                         asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            failReadingBody(ec, "malformed reply header (" + ec.message() + ")");
            co_return;
        }

        const auto& message = parser.get();
        const auto [cookiesBegin, cookiesEnd] = message.equal_range(http::field::set_cookie);
        for (auto field = cookiesBegin; field != cookiesEnd; ++field) {
            result.setCookies.emplace_back(field->value());
        }
        const bool plainReply =
            isPlainReply(status.code, message.find(http::field::location) != message.end());

        if (plainReply && !parser.is_done()) {
            co_await http::async_read(socket_, buffer, parser,
                                      asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                failReadingBody(ec, ec.message());
                co_return;
            }
        }
        // An error body is read as far as it comes: each piece must follow the last
        // within the error-body limit, and whatever arrived is the error body.
        while (!plainReply && !parser.is_done()) {
            arm(std::min(Clock::now() + limits_.errorBody, replyDeadline_));
            co_await http::async_read_some(socket_, buffer, parser,
                                           asio::redirect_error(asio::use_awaitable, ec));
            if (ec == http::error::body_limit) {
                failReadingBody(ec, ec.message());
                co_return;
            }
            if (ec) {
                break;
            }
        }

        auto& outcome = result.outcome;
        outcome.kind = plainReply ? OutcomeKind::Reply : OutcomeKind::ProtocolFailure;
        outcome.statusCode = status.code;
        outcome.statusLine = raw.substr(0, lineEnd);
        outcome.body = std::move(parser.get().body());
    }

    void failReadingBody(const error_code& ec, const std::string& otherwise) {
        if (ec == http::error::body_limit) {
            fail(TransportError::ReplyTooLarge,
                 "read: reply body over " + std::to_string(limits_.maxBodyBytes) + " bytes");
        } else if (timedOut_) {
            fail(TransportError::Timeout,
                 "read: the reply was not complete within " + describe(limits_.reply));
        } else if (isClosedByPeer(ec)) {
            fail(TransportError::ConnectionClosed,
                 "read: the server closed the connection before the reply was complete");
        } else {
            fail(TransportError::Io, "read: " + otherwise);
        }
    }

    void arm(Clock::time_point deadline) {
        const unsigned generation = ++generation_;
        watchdog_.expires_at(deadline);
        watchdog_.async_wait([this, generation](const error_code& ec) {
            if (ec || generation != generation_) {
                return; // re-armed or stopped meanwhile
            }
            timedOut_ = true;
            error_code ignored;
            socket_.close(ignored);
        });
    }

    void fail(TransportError error, std::string reason) {
        HttpOutcome& outcome = result.outcome;
        outcome = HttpOutcome{};
        outcome.kind = OutcomeKind::OtherFailure;
        outcome.error = error;
        outcome.reason = std::move(reason);
    }

    asio::io_context& io_;
    const HttpAddress& address_;
    std::string_view head_;
    std::string_view body_;
    ExchangeLimits limits_;
    tcp::socket socket_;
    asio::steady_timer watchdog_;
    Clock::time_point replyDeadline_;
    unsigned generation_ = 0;
    bool timedOut_ = false;
};

} // namespace

bool isPlainReply(int statusCode, bool hasLocation) {
    return statusCode >= 200 && statusCode <= 299 && !hasLocation;
}

WireResult exchangeOnWire(const HttpAddress& address, std::string_view head, std::string_view body,
                          const ExchangeLimits& limits) {
    asio::io_context io(1);
    Exchange exchange(io, address, head, body, limits);
    std::exception_ptr failure;
    asio::co_spawn(io, exchange.run(), [&](std::exception_ptr thrown) {
        failure = thrown;
        exchange.stop();
    });
    io.run();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return std::move(exchange.result);
}

} // namespace vantrel::net
