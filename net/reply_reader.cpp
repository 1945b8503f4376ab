#include "net/reply_reader.h"

#include "net/ascii_text.h"

#include <algorithm>

namespace vantrel::net {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// Bytes already received, read back as a connection would deliver them, a piece at a
// time, and then its end. Has no clock: nothing here can time out.
class MemoryStream : public ThrowingStreamForms<MemoryStream> {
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
    using ThrowingStreamForms::read_some;

private:
    std::string_view rest_;
    std::size_t pieceBytes_;
};

} // namespace

std::string describeLimit(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

void setFailure(WireResult& result, TransportError error, std::string reason) {
    HttpOutcome& outcome = result.outcome;
    outcome = HttpOutcome{};
    outcome.kind = OutcomeKind::OtherFailure;
    outcome.error = error;
    outcome.reason = std::move(reason);
}

bool isClosedByPeer(const error_code& ec) {
    return ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == http::error::partial_message;
}

std::string_view endedHow(const error_code& ec) {
    return ec == asio::error::connection_reset ? "reset" : "closed";
}

std::optional<HeadFinder::Found> HeadFinder::find(std::string_view text) {
    while (!started_ && start_ < text.size()) {
        if (text[start_] == '\n') {
            ++start_;
        } else if (text.substr(start_, 2) == "\r\n") {
            start_ += 2;
        } else if (text.substr(start_) == "\r") {
            return std::nullopt; // a line end, or the start of something else
        } else {
            started_ = true;
            scanned_ = start_;
        }
    }
    if (!started_) {
        return std::nullopt;
    }
    for (auto lineEnd = text.find('\n', scanned_); lineEnd != std::string_view::npos;
         lineEnd = text.find('\n', lineEnd + 1)) {
        const std::string_view next = text.substr(lineEnd + 1);
        if (next.starts_with('\n')) {
            return Found{start_, lineEnd + 2};
        }
        if (next.starts_with("\r\n")) {
            return Found{start_, lineEnd + 3};
        }
        if (next.empty() || next == "\r") {
            scanned_ = lineEnd; // the next bytes decide
            return std::nullopt;
        }
    }
    scanned_ = text.size();
    return std::nullopt;
}

bool HeadFinder::statusLineEnded(std::string_view text) const {
    return started_ && text.find('\n', start_) != std::string_view::npos;
}

SplitHead splitHead(std::string_view head) {
    SplitHead split;
    // The stand-in status line is at most a few bytes longer than the real one.
    split.forParser.reserve(head.size() + 16);
    std::size_t at = 0;
    bool first = true;
    while (at < head.size()) {
        const auto end = head.find('\n', at);
        std::string_view line = head.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (first) {
            split.status = parseStatusLine(line);
            split.statusLine = std::string(line);
            appendFramingStatusLine(split.forParser, split.status);
            first = false;
        } else {
            split.forParser.append(line).append("\r\n");
        }
    }
    return split;
}

namespace {

bool isTokenChar(char c) {
    return ascii::isAlnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isFieldValueChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || (byte >= 0x20 && byte != 0x7F);
}

// A header line as the parser reads it: a token, a colon, a value without control
// characters; or the continuation of the line before it.
bool looksLikeHeaderLine(std::string_view line) {
    if (line.starts_with(' ') || line.starts_with('\t')) {
        return std::all_of(line.begin(), line.end(), isFieldValueChar);
    }
    const auto colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
        return false;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    return std::all_of(name.begin(), name.end(), isTokenChar) &&
           std::all_of(value.begin(), value.end(), isFieldValueChar);
}

// The line as people can read it in a message: control bytes spelt out, and short.
std::string quoted(std::string_view line) {
    constexpr std::size_t kShown = 60;
    std::string shown = "\"";
    for (const char c : line.substr(0, kShown)) {
        if (isFieldValueChar(c) && c != '\t') {
            shown += c;
        } else {
            constexpr char kHex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    shown += line.size() > kShown ? "\"..." : "\"";
    return shown;
}

} // namespace

std::string describeBadHeader(const error_code& ec, std::string_view forParser) {
    if (ec == http::error::bad_content_length) {
        return "the reply's Content-Length is not a length";
    }
    if (ec == http::error::multiple_content_length) {
        return "the reply has more than one Content-Length";
    }
    if (ec == http::error::bad_transfer_encoding) {
        return "the reply's Transfer-Encoding does not end in chunked, or comes with a "
               "Content-Length";
    }
    // The first line is the stand-in status line; the server's lines follow it.
    std::size_t number = 1;
    for (std::size_t at = forParser.find("\r\n") + 2; at < forParser.size();) {
        const auto end = forParser.find("\r\n", at);
        const std::string_view line = forParser.substr(at, end - at);
        ++number;
        if (!line.empty() && !looksLikeHeaderLine(line)) {
            return "reply header line " + std::to_string(number) +
                   " is no header field: " + quoted(line);
        }
        at = end + 2;
    }
    return "malformed reply header (" + ec.message() + ")";
}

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

} // namespace vantrel::net
