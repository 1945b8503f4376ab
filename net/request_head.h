#pragma once
// The request line and headers exactly as they go on the wire, for every caller and
// both request styles: headers in their order, each only when its value is not empty,
// no encoding of path or query.

#include "net/http_address.h"
#include "net/http_client.h"

#include <cstddef>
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

} // namespace vantrel::net
