#pragma once
// Reading a reply off a stream once the request is out, and classifying it. A template
// over the stream: the socket's deadline stream in an exchange, bytes in memory when
// checking the reading on its own.

#include "net/status_line.h"
#include "net/wire_exchange.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::net {

// Generous for any real reply head, cookies included, yet a server that streams header
// lines without end cannot grow memory without end.
inline constexpr std::size_t kMaxHeadBytes = 64u * 1024u;
// Bytes received but not yet turned into body: the head and what came with it, then at
// most an unfinished chunk header or trailer. Without a cap, a chunk header that never
// ends would be kept whole in memory until the reply's time limit.
inline constexpr std::size_t kMaxPendingBytes = 2 * kMaxHeadBytes;
// What one read of a reply head asks for at most.
inline constexpr std::size_t kHeadReadPiece = 4096;

// "30 s", or "250 ms" when not whole seconds.
std::string describeLimit(std::chrono::milliseconds limit);

// Replaces whatever the result held with a failure without a status.
void setFailure(WireResult& result, TransportError error, std::string reason);

bool isClosedByPeer(const boost::system::error_code& ec);
// "reset" for a connection ended with a reset, else "closed": the reason names which.
std::string_view endedHow(const boost::system::error_code& ec);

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

// Where a reply head ends, found as its bytes come in: at the first empty line, lines
// ending in CR LF or in LF alone (servers send either, some both in one head). Empty
// lines before the status line are no part of the head and are passed over.
class HeadFinder {
public:
    struct Found {
        std::size_t start; // the status line's first byte
        std::size_t end;   // just past the empty line
    };
    // `text` is what came so far, the same bytes as at the last call and perhaps more.
    std::optional<Found> find(std::string_view text);
    // A status line's end has come (after any empty lines before it).
    bool statusLineEnded(std::string_view text) const;

private:
    std::size_t start_ = 0;
    bool started_ = false;
    std::size_t scanned_ = 0; // no end of the head before this
};

// A head taken apart for reading: the status line as the server wrote it, and what the
// HTTP parser reads, a stand-in status line it accepts and the header lines, all ending
// in CR LF.
struct SplitHead {
    StatusLine status;
    std::string statusLine;
    std::string forParser;
};
SplitHead splitHead(std::string_view head);

// Why the parser refused the header lines of `forParser`, naming the line when one is
// at fault.
std::string describeBadHeader(const boost::system::error_code& ec, std::string_view forParser);

// A body kept up to a cap: what comes beyond it is refused with body_limit, after the
// part that fits is kept. A declared length is no reason to set memory aside beyond it.
struct CappedBody {
    struct value_type {
        std::string text;
        std::size_t cap = 0;
    };

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

        void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
            ec = {};
            if (length) {
                body_.text.reserve(
                    static_cast<std::size_t>(std::min<std::uint64_t>(*length, body_.cap)));
            }
        }
        template <class Buffers>
        std::size_t put(const Buffers& buffers, boost::system::error_code& ec) {
            ec = {};
            const std::size_t room = body_.cap - body_.text.size();
            const std::size_t size = boost::asio::buffer_size(buffers);
            const std::size_t kept = std::min(size, room);
            const std::size_t at = body_.text.size();
            body_.text.resize(at + kept);
            boost::asio::buffer_copy(boost::asio::buffer(body_.text.data() + at, kept), buffers);
            if (kept < size) {
                ec = boost::beast::http::error::body_limit;
            }
            return kept;
        }
        void finish(boost::system::error_code& ec) { ec = {}; }

    private:
        value_type& body_;
    };
};

namespace reply_reading {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Reading and classifying the reply once the request is out. `Stream` is the socket's
// DeadlineStream, or an in-memory one for checking the reading on its own.
template <class Stream> class ReplyReader {
public:
    ReplyReader(Stream& stream, const ExchangeLimits& limits, Clock::time_point replyDeadline,
                WireResult& result)
        : stream_(stream), limits_(limits), replyDeadline_(replyDeadline), result_(result) {}

    void read() {
        std::string raw;
        std::size_t headEnd = 0;
        SplitHead head;
        if (!readHead(raw, headEnd, head)) {
            return;
        }

        // The parser gets the stand-in status line and the real header lines, then
        // whatever body bytes already arrived.
        const std::string_view afterHead = std::string_view(raw).substr(headEnd);
        beast::flat_buffer buffer(kMaxPendingBytes);
        buffer.commit(
            asio::buffer_copy(buffer.prepare(head.forParser.size() + afterHead.size()),
                              std::array<asio::const_buffer, 2>{asio::buffer(head.forParser),
                                                                asio::buffer(afterHead)}));

        http::response_parser<CappedBody> parser;
        parser.header_limit(static_cast<std::uint32_t>(head.forParser.size()));
        // The body keeps to the cap itself: an error reply is shown cut at it, where
        // the parser's own limit would refuse it whole.
        parser.body_limit(boost::none);
        parser.get().body().cap = limits_.maxBodyBytes;
        error_code ec;
        http::read_header(stream_, buffer, parser, ec);
        if (ec) {
            if (ec == http::error::buffer_overflow || ec == http::error::header_limit ||
                ec == http::error::need_buffer) {
                fail(TransportError::ReplyTooLarge,
                     "read: reply header over " + std::to_string(kMaxHeadBytes) + " bytes");
            } else {
                fail(TransportError::Io, "read: " + describeBadHeader(ec, head.forParser));
            }
            return;
        }

        const auto& message = parser.get();
        std::vector<HeaderField> fields;
        fields.reserve(static_cast<std::size_t>(std::distance(message.begin(), message.end())));
        for (const auto& field : message) {
            fields.push_back({std::string(field.name_string()), std::string(field.value())});
            if (field.name() == http::field::set_cookie) {
                result_.setCookies.emplace_back(field.value());
            }
        }
        const bool plainReply =
            isPlainReply(head.status.code, message.find(http::field::location) != message.end());

        if (plainReply) {
            const auto declared = parser.content_length();
            if (declared && *declared > limits_.maxBodyBytes) {
                failReadingBody(http::error::body_limit);
                return;
            }
            if (!parser.is_done()) {
                http::read(stream_, buffer, parser, ec);
                if (ec) {
                    failReadingBody(ec);
                    return;
                }
            }
        }
        // An error status is shown whatever its body does. The body is read as far as
        // it comes: each piece must follow the last within the error-body limit, and
        // reading stops at the body cap or when the bytes held for framing reach theirs.
        bool cut = false;
        while (!plainReply && !parser.is_done()) {
            stream_.expiresAt(std::min(Clock::now() + limits_.errorBody, replyDeadline_));
            http::read_some(stream_, buffer, parser, ec);
            if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
                cut = true;
                break;
            }
            if (ec) {
                break;
            }
        }

        auto& outcome = result_.outcome;
        outcome.kind = plainReply ? OutcomeKind::Reply : OutcomeKind::ProtocolFailure;
        outcome.statusCode = head.status.code;
        outcome.statusLine = std::move(head.statusLine);
        outcome.headers = std::move(fields);
        outcome.body = std::move(parser.get().body().text);
        outcome.bodyTruncated = cut;
    }

private:
    // Reads up to the end of the final reply's head; 1xx heads before it are dropped.
    bool readHead(std::string& raw, std::size_t& headEnd, SplitHead& head) {
        HeadFinder finder;
        for (;;) {
            if (const auto found = finder.find(raw)) {
                head = splitHead(
                    std::string_view(raw).substr(found->start, found->end - found->start));
                if (isInterimStatus(head.status.code)) {
                    raw.erase(0, found->end);
                    finder = HeadFinder();
                    continue;
                }
                headEnd = found->end;
                return true;
            }
            if (raw.size() >= kMaxHeadBytes) {
                fail(TransportError::ReplyTooLarge,
                     "read: reply header over " + std::to_string(kMaxHeadBytes) + " bytes");
                return false;
            }
            // A piece read on the stack, then only what came kept: a head's worth of room
            // in `raw`, zeroed for every reply, would cost more than reading the reply.
            std::array<char, kHeadReadPiece> piece;
            error_code ec;
            const std::size_t size = stream_.read_some(
                asio::buffer(piece.data(), std::min(kHeadReadPiece, kMaxHeadBytes - raw.size())),
                ec);
            raw.append(piece.data(), size);
            if (ec) {
                failReadingHead(ec, finder.statusLineEnded(raw));
                return false;
            }
        }
    }

    void failReadingHead(const error_code& ec, bool statusLineEnded) {
        if (stream_.timedOut()) {
            fail(TransportError::Timeout, "read: no reply within " + describeLimit(limits_.reply));
        } else if (isClosedByPeer(ec)) {
            fail(TransportError::ConnectionClosed,
                 "read: the server " + std::string(endedHow(ec)) + " the connection " +
                     (statusLineEnded ? "inside the reply header" : "before a status line"));
        } else {
            fail(TransportError::Io, "read: " + ec.message());
        }
    }

    void failReadingBody(const error_code& ec) {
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
                 "read: the server " + std::string(endedHow(ec)) +
                     " the connection before the reply was complete");
        } else {
            fail(TransportError::Io, "read: " + ec.message());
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
