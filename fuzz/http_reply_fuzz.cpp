// Raw bytes as a server might send them after the request, through the client's own
// reply reading (the HTTP parser and the outcome classification), exactly as an
// exchange on a socket reads them, and the cookies they set through the cookie jar.
//
// Input: one byte for the size of the pieces the bytes arrive in (0: all at once), one
// for the body cap (0: the client's own), then the bytes.

#include "fuzz_check.h"
#include "net/cookie_jar.h"
#include "net/reply_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using vantrel::fuzz::require;
using vantrel::net::HttpOutcome;
using vantrel::net::OutcomeKind;
using vantrel::net::TransportError;

bool sameOutcome(const vantrel::net::WireResult& a, const vantrel::net::WireResult& b) {
    const HttpOutcome& x = a.outcome;
    const HttpOutcome& y = b.outcome;
    return x.kind == y.kind && x.statusCode == y.statusCode && x.statusLine == y.statusLine &&
           x.headers == y.headers && x.body == y.body && x.bodyTruncated == y.bodyTruncated &&
           x.error == y.error && x.reason == y.reason && a.setCookies == b.setCookies;
}

std::size_t headerBytes(const HttpOutcome& outcome) {
    std::size_t bytes = 0;
    for (const auto& field : outcome.headers) {
        bytes += field.name.size() + field.value.size();
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t pieceBytes = data[0];
    vantrel::net::ExchangeLimits limits;
    if (data[1] != 0) {
        limits.maxBodyBytes = data[1];
    }
    const std::string_view wire(reinterpret_cast<const char*>(data + 2), size - 2);

    const auto result = vantrel::net::readReplyFromBytes(wire, pieceBytes, limits);
    const HttpOutcome& outcome = result.outcome;

    switch (outcome.kind) {
    case OutcomeKind::Reply:
        require(outcome.statusCode >= 200 && outcome.statusCode <= 299, "a reply is 2xx");
        [[fallthrough]];
    case OutcomeKind::ProtocolFailure:
        require(outcome.error == TransportError::None, "a status comes with no transport error");
        require(wire.find(outcome.statusLine + "\r\n") != std::string_view::npos ||
                    wire.find(outcome.statusLine + "\n") != std::string_view::npos,
                "the status line is the server's own");
        require(outcome.body.size() <= limits.maxBodyBytes, "the body stays within its cap");
        require(!outcome.bodyTruncated || outcome.kind == OutcomeKind::ProtocolFailure,
                "only an error body is shown cut");
        require(headerBytes(outcome) <= vantrel::net::kMaxHeadBytes,
                "the header lines kept stay within the head's cap");
        break;
    case OutcomeKind::OtherFailure:
        require(outcome.error != TransportError::None && !outcome.reason.empty(),
                "a failure says why");
        require(outcome.error != TransportError::Timeout, "bytes in memory never time out");
        require(outcome.body.empty() && outcome.statusCode == -1 && outcome.headers.empty(),
                "a failure has no status");
        break;
    }
    vantrel::net::CookieJar jar;
    for (const auto& setCookie : result.setCookies) {
        jar.store(setCookie, "127.0.0.1", "/wx");
    }
    const std::string cookies = jar.headerFor("127.0.0.1", "/wx");
    require(cookies.find_first_of("\r\n") == std::string::npos,
            "a cookie sent back cannot break the request's header apart");

    // How the bytes were split on the way must not change what they mean.
    if (pieceBytes != 0) {
        require(sameOutcome(result, vantrel::net::readReplyFromBytes(wire, 0, limits)),
                "the outcome does not depend on how the bytes arrived");
    }
    return 0;
}
