#pragma once
// The bytes HttpClient puts on the wire for a request, rendered for --show-request.
// Built by the client's own address parser and head builder from the same request
// values and cookie jar; only the steps HttpClient::exchange takes between them (the
// keep-alive a POST sets, the host matched in lower case for cookies) are repeated
// here, because the client offers no call that hands out the request before sending.

#include "net/http_client.h"

#include <string>

namespace vantrel::cli {

enum class Method { Post, Get };

struct RenderedRequest {
    std::string bytes;  // request line, headers, empty line, body; empty when refused
    std::string reason; // why the client would refuse to send it
};

RenderedRequest renderRequest(Method method, const std::string& address, const std::string& body,
                              const net::RequestSettings& settings, const net::CookieJar& cookies);

} // namespace vantrel::cli
