#pragma once
// The one HTTP client of the program: what the platform's POST and the banner GET
// put on the wire, and how their answers are classified. Errors are values.

#include "net/cookie_jar.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::net {

// Values that stay on the client once set and go out on every later request,
// a banner GET after a submission included. Empty values are not sent.
struct RequestSettings {
    std::string connection;
    std::string contentEncoding;
    std::string contentType = "text/html";
    std::string accept = "text/html, */*";
    std::string userAgent = "Mozilla/3.0 (compatible; Indy Library)";
};

enum class OutcomeKind {
    Reply,           // 2xx without a Location header
    ProtocolFailure, // any other status, or any reply with a Location header
    OtherFailure,    // nothing usable came back
};

// Why an exchange produced no status at all; each maps to a notice a person can act on.
enum class TransportError {
    None,
    UnsupportedScheme, // https:// (no TLS transport) or no http:// scheme at all
    BadAddress, // control characters, unparsable host or port, a request value with a line break
    NameLookup,
    ConnectionRefused,
    // unreachable, reset during connect, ...
    ConnectFailed,
    Timeout,
    // closed before a status line, or before the reply was complete
    ConnectionClosed,
    ReplyTooLarge,
    // read or write failed after connecting
    Io,
};

// One header line of a reply, the name spelt as the server spelt it.
struct HeaderField {
    std::string name;
    std::string value;

    bool operator==(const HeaderField&) const = default;
};

struct HttpOutcome {
    OutcomeKind kind = OutcomeKind::OtherFailure;
    int statusCode = -1;    // -1 when the status line held no number
    std::string statusLine; // e.g. "HTTP/1.1 404 Not Found", without the line end
    // The final reply's header lines in the order they came (1xx heads dropped).
    std::vector<HeaderField> headers;
    std::string body; // reply body, or the error body of a protocol failure
    // An error body longer than the body cap: `body` holds its first cap bytes.
    bool bodyTruncated = false;
    TransportError error = TransportError::None;
    // Other failures: which step failed and why, for people ("connect: ...", "read: ...").
    std::string reason;

    bool isReply() const { return kind == OutcomeKind::Reply; }
};

// A limit on every step, so no server can hold the caller forever.
inline constexpr std::chrono::milliseconds kConnectTimeLimit{10'000};
inline constexpr std::chrono::milliseconds kReplyTimeLimit{30'000};
inline constexpr std::chrono::milliseconds kErrorBodyReadLimit{2'000};
inline constexpr std::size_t kMaxReplyBodyBytes = 16u * 1024u * 1024u;

struct ExchangeLimits {
    std::chrono::milliseconds connect = kConnectTimeLimit; // name lookup excluded
    std::chrono::milliseconds reply = kReplyTimeLimit;     // request written, whole reply read
    // Reading the body of a protocol failure: the longest wait for each further piece.
    std::chrono::milliseconds errorBody = kErrorBodyReadLimit;
    std::size_t maxBodyBytes = kMaxReplyBodyBytes;
};

inline constexpr ExchangeLimits kDefaultLimits{};

class HttpClient {
public:
    // Called while an exchange runs on a worker thread; must return only once
    // `finished()` is true. A window uses it to keep painting while it waits.
    using Waiter = std::function<void(const std::function<bool()>& finished)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    RequestSettings& request() { return request_; }
    const RequestSettings& request() const { return request_; }
    CookieJar& cookies() { return cookies_; }

    // Without a waiter the exchange runs on the calling thread.
    void setWaiter(Waiter waiter) { waiter_ = std::move(waiter); }

    // HTTP/1.0 POST; sets Connection to keep-alive for this and every later request.
    HttpOutcome post(const std::string& address, const std::string& body,
                     const ExchangeLimits& limits = kDefaultLimits);
    // HTTP/1.1 GET; the reply body lands in the outcome's body.
    HttpOutcome get(const std::string& address, const ExchangeLimits& limits = kDefaultLimits);

    // The exact bytes post() or get() would put on the wire now (request head, then the
    // body for a POST), or why they would be refused; nothing is sent.
    struct RequestPreview {
        std::string bytes;
        TransportError error = TransportError::None;
        std::string reason;
    };
    RequestPreview previewPost(const std::string& address, const std::string& body) const;
    RequestPreview previewGet(const std::string& address) const;

private:
    HttpOutcome exchange(const std::string& method, const std::string& address,
                         const std::string* body, const ExchangeLimits& limits);

    RequestSettings request_;
    CookieJar cookies_;
    Waiter waiter_;
};

} // namespace vantrel::net
