#pragma once
// Reading a reply off a stream once the request is out, and classifying it. A template
// over the stream: the socket's deadline stream in an exchange, bytes in memory when
// checking the reading on its own.

#include "net/status_line.h"
#include "net/wire_exchange.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::net {

// Generous for any real reply head, cookies included, yet a server that streams header
// lines without end cannot grow memory without end.
inline constexpr std::size_t kMaxHeadBytes = 64u * 1024u;
// Bytes received but not yet turned into body: the head and what came with it, then at
// most an unfinished chunk header or trailer. Without a cap, a chunk header that never
// ends would be kept whole in memory until the reply's time limit.
inline constexpr std::size_t kMaxPendingBytes = 2 * kMaxHeadBytes;

// "30 s", or "250 ms" when not whole seconds.
std::string describeLimit(std::chrono::milliseconds limit);

// Replaces whatever the result held with a failure without a status.
void setFailure(WireResult& result, TransportError error, std::string reason);

bool isClosedByPeer(const boost::system::error_code& ec);

// A reply proper: 2xx without a Location header. Everything else with a status is a
// protocol failure.
bool isPlainReply(int statusCode, bool hasLocation);

// The throwing read_some/write_some the stream concepts ask for, made from a stream's
// error_code forms; the exchange itself never throws.
template <class Stream> struct ThrowingStreamForms {
    template <class Buffers> std::size_t read_some(const Buffers& buffers) {
        return orThrow([&](boost::system::error_code& ec) {
            return static_cast<Stream&>(*this).read_some(buffers, ec);
        });
    }
    template <class Buffers> std::size_t write_some(const Buffers& buffers) {
        return orThrow([&](boost::system::error_code& ec) {
            return static_cast<Stream&>(*this).write_some(buffers, ec);
        });
    }

private:
    template <class Transfer> static std::size_t orThrow(const Transfer& transfer) {
        boost::system::error_code ec;
        const std::size_t size = transfer(ec);
        if (ec) {
            throw boost::system::system_error(ec);
        }
        return size;
    }
};

namespace reply_reading {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

inline bool isOverCap(const error_code& ec) {
    return ec == http::error::body_limit || ec == http::error::buffer_overflow;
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
            fail(TransportError::Timeout, "read: no reply within " + describeLimit(limits_.reply));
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
                 "read: the reply was not complete within " + describeLimit(limits_.reply));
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

} // namespace reply_reading

using reply_reading::ReplyReader;

// What exchangeOnWire makes of a reply, the same reading and classification, for bytes
// already received: they arrive `pieceBytes` at a time (0: all at once), then the
// connection ends. No socket and no clock, so a time-out never happens.
WireResult readReplyFromBytes(std::string_view received, std::size_t pieceBytes,
                              const ExchangeLimits& limits = kDefaultLimits);

} // namespace vantrel::net
