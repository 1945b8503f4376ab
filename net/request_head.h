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
