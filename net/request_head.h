#pragma once
// The request line and headers exactly as they go on the wire, for every caller and
// both request styles: headers in their order, each only when its value is not empty,
// no encoding of path or query.

#include "net/cookie_jar.h"
#include "net/http_address.h"
#include "net/http_client.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::net {

struct RequestHead {
    std::string bytes;     // request line, headers, empty line; empty when refused
    std::string badHeader; // the header whose value could not go on the wire
};

// A head built once and written again for each request that differs from the first only
// in what follows the address's target and in Content-Length: a load run's pushes, whose
// query carries each one's signature. Every head, a single exchange's included, is
// written through one of these, so both send the same bytes.
class RequestHeadTemplate {
public:
    // `contentLength` is sent for a Post only; `cookie` only in the window's style.
    // Refused when a header value cannot go on the wire.
    RequestHeadTemplate(HttpMethod method, const HttpAddress& address,
                        const RequestSettings& settings, std::string_view cookie);

    bool refused() const { return !badHeader_.empty(); }
    const std::string& badHeader() const { return badHeader_; }

    // Replaces `head` with the head for the address's target followed by `targetEnd`.
    void write(std::string_view targetEnd, std::size_t contentLength, std::string& head) const;

private:
    std::string start_;  // up to the end of the address's target
    std::string middle_; // the rest, up to where Content-Length's value goes
    std::string end_;    // after that value, the empty line included
    bool post_ = false;
    std::string badHeader_;
};

// `contentLength` is sent for a Post only; `cookie` only in the window's style.
RequestHead buildRequestHead(HttpMethod method, const HttpAddress& address,
                             const RequestSettings& settings, std::string_view cookie,
                             std::size_t contentLength);

// The window's style keeps cookies and sends them back; the platform keeps none.
bool keepsCookies(const RequestSettings& settings);

// Everything an exchange decides before it touches the network.
struct PreparedRequest : TransportFailure {
    std::optional<HttpAddress> target;
    std::string cookieHost;
    std::string head;
};

PreparedRequest prepareRequest(HttpMethod method, const std::string& address, std::size_t bodySize,
                               const RequestSettings& settings, const TlsSettings& tls,
                               const CookieJar& cookies);

} // namespace vantrel::net
