#pragma once
// The one HTTP client of the program: what the platform's POST and the banner GET
// put on the wire, and how their answers are classified. Errors are values.

#include "net/cancellation.h"
#include "net/cookie_jar.h"
#include "net/header_list.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::net {

enum class HttpMethod { Post, Get };

enum class RequestStyle {
    // The window's own: a POST in HTTP/1.0, the named values below in a fixed order,
    // cookies kept and sent back.
    Window,
    // As the platform posts its pushes: HTTP/1.1, Host, then `headers` in their order
    // (a GET leaves out Content-Type, having no body), then Content-Length. The
    // platform keeps no cookies, so none are sent or kept.
    Platform,
};

// What the platform's push carries besides Host and Content-Length, as captured pushes
// show: an old browser's User-Agent and a request not to be served from a cache.
inline HeaderList platformHeaders() {
    return {{"Content-Type", "text/xml"},  {"Connection", "keep-alive"},
            {"User-Agent", "Mozilla/4.0"}, {"Accept", "*/*"},
            {"Pragma", "no-cache"},        {"Cache-Control", "no-cache"}};
}

// Values that stay on the client once set and go out on every later request,
// a banner GET after a submission included. Empty values are not sent.
struct RequestSettings {
    RequestStyle style = RequestStyle::Window;
    // The window's values.
    std::string connection;
    std::string contentEncoding;
    std::string contentType = "text/html";
    std::string accept = "text/html, */*";
    std::string userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // The platform style's headers, edited with HeaderList::edit.
    HeaderList headers = platformHeaders();
};

// https:// is refused unless enabled; the window never enables it.
struct TlsSettings {
    bool enabled = false;
    // PEM certificates trusted besides the system's own, e.g. a developer's own CA.
    std::string caFile;
    // Skips the certificate and host name checks; whoever sets it tells the user so.
    bool insecure = false;
    bool operator==(const TlsSettings&) const = default;
};

class TlsContext;

enum class OutcomeKind {
    Reply,           // 2xx without a Location header
    ProtocolFailure, // any other status, or any reply with a Location header
    OtherFailure,    // nothing usable came back
};

// Why an exchange produced no status at all; each maps to a notice a person can act on.
enum class TransportError {
    None,
    UnsupportedScheme, // https:// while TLS is not enabled, or no http:// scheme at all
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
    // the TLS handshake failed (certificate not trusted, host name mismatch, ...), or
    // the CA file could not be loaded
    Tls,
    // the caller's Cancellation ended it; nothing more was sent after that
    Cancelled,
};

// Whether an exchange that failed this way never reached the server, so none of its
// request can have arrived there.
constexpr bool neverReachedServer(TransportError error) {
    switch (error) {
    case TransportError::UnsupportedScheme:
    case TransportError::BadAddress:
    case TransportError::NameLookup:
    case TransportError::ConnectionRefused:
    case TransportError::ConnectFailed:
    case TransportError::Tls:
        return true;
    default:
        return false;
    }
}

// Why an exchange got, or would get, no status at all: the kind, for a notice a person can
// act on, and the step that failed with its cause ("connect: ...", "read: ..."). Every
// result that can end that way is one of these plus what it yields; error None: it did not.
struct TransportFailure {
    TransportError error = TransportError::None;
    std::string reason;
};

// A `Result` that holds nothing but `failure`.
template <class Result> Result failedWith(TransportFailure failure) {
    Result result;
    static_cast<TransportFailure&>(result) = std::move(failure);
    return result;
}

struct HttpOutcome : TransportFailure {
    OutcomeKind kind = OutcomeKind::OtherFailure;
    int statusCode = -1;    // -1 when the status line held no number
    std::string statusLine; // e.g. "HTTP/1.1 404 Not Found", without the line end
    // The final reply's header lines in the order they came (1xx heads dropped).
    std::vector<HeaderField> headers;
    std::string body; // reply body, or the error body of a protocol failure
    // An error body longer than the body cap: `body` holds its first cap bytes.
    bool bodyTruncated = false;

    bool isReply() const { return kind == OutcomeKind::Reply; }
};

// A limit on every step, so no server can hold the caller forever.
inline constexpr std::chrono::milliseconds kConnectTimeLimit{10'000};
inline constexpr std::chrono::milliseconds kReplyTimeLimit{30'000};
inline constexpr std::chrono::milliseconds kErrorBodyReadLimit{2'000};
inline constexpr std::size_t kMaxReplyBodyBytes = 16u * 1024u * 1024u;

struct ExchangeLimits {
    // Name lookup excluded; a TLS handshake gets as long again once connected.
    std::chrono::milliseconds connect = kConnectTimeLimit;
    std::chrono::milliseconds reply = kReplyTimeLimit; // request written, whole reply read
    // Reading the body of a protocol failure: the longest wait for each further piece.
    std::chrono::milliseconds errorBody = kErrorBodyReadLimit;
    std::size_t maxBodyBytes = kMaxReplyBodyBytes;
};

inline constexpr ExchangeLimits kDefaultLimits{};

class HttpClient {
public:
    // Runs `work` (one exchange) off the calling thread and returns once it has ended, so a
    // window keeps painting meanwhile; the work watches the cancellation it is handed,
    // besides the client's own (null for none).
    using Work = std::function<void(const Cancellation* cancel)>;
    using Runner = std::function<void(const Work& work)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    RequestSettings& request() { return request_; }
    const RequestSettings& request() const { return request_; }
    TlsSettings& tls() { return tls_; }
    const TlsSettings& tls() const { return tls_; }
    CookieJar& cookies() { return cookies_; }

    // Without a runner the exchange runs on the calling thread.
    void setRunner(Runner runner) { runner_ = std::move(runner); }

    // Every later exchange watches `cancel` (owned by the caller, null for none): once it
    // is cancelled a wait in progress ends at once, and no further request is begun;
    // both end with TransportError::Cancelled.
    void setCancellation(const Cancellation* cancel) { cancel_ = cancel; }

    // A POST; in the window's style it sets Connection to keep-alive for this and every
    // later request.
    HttpOutcome post(const std::string& address, const std::string& body,
                     const ExchangeLimits& limits = kDefaultLimits);
    // An HTTP/1.1 GET; the reply body lands in the outcome's body.
    HttpOutcome get(const std::string& address, const ExchangeLimits& limits = kDefaultLimits);

    // The exact bytes post() or get() would put on the wire now (request head, then the
    // body for a POST), or why they would be refused; nothing is sent.
    struct RequestPreview : TransportFailure {
        std::string bytes;
    };
    RequestPreview previewPost(const std::string& address, const std::string& body) const;
    RequestPreview previewGet(const std::string& address) const;

private:
    HttpOutcome exchange(HttpMethod method, const std::string& address, const std::string* body,
                         const ExchangeLimits& limits);
    RequestPreview preview(HttpMethod method, const std::string& address,
                           const std::string& body) const;

    RequestSettings request_;
    TlsSettings tls_;
    // Built on the first https exchange and kept while tls_ stays as it was: loading
    // the trusted certificates costs more than a loopback handshake.
    std::shared_ptr<const TlsContext> tlsContext_;
    CookieJar cookies_;
    Runner runner_;
    const Cancellation* cancel_ = nullptr;
};

} // namespace vantrel::net
