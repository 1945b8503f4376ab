#pragma once
// The request line and headers exactly as they go on the wire: fixed order, each
// header only when its value is not empty, no encoding of path or query.

#include "net/http_address.h"
#include "net/http_client.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::net {

enum class HttpMethod { Post, Get };

struct RequestHead {
    std::string bytes;     // request line, headers, empty line; empty when refused
    std::string badHeader; // the header whose value could not go on the wire
};

// `contentLength` is sent for a Post only.
RequestHead buildRequestHead(HttpMethod method, const HttpAddress& address,
                             const RequestSettings& settings, std::string_view cookie,
                             std::size_t contentLength);

} // namespace vantrel::net
