#pragma once
// Splitting an http:// (or, when the caller takes it, https://) address into what the
// request needs. Path and query stay
// exactly as written (spaces and non-ASCII included); what cannot go on the wire
// safely is refused here, before any connection.

#include "net/http_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::net {

struct HttpAddress {
    bool tls = false; // https://
    std::string host; // as written; an IPv6 literal without its brackets
    std::uint16_t port = 80;
    std::string target;     // path and query for the request line, "/" when there is no path
    std::string path;       // the target up to its query, for cookies
    std::string hostHeader; // the host, plus ":" and the port unless it is the scheme's own
};

enum class AcceptedSchemes { HttpOnly, HttpAndHttps };

struct AddressCheck : TransportFailure {
    std::optional<HttpAddress> address; // empty when refused
};

AddressCheck parseHttpAddress(std::string_view address,
                              AcceptedSchemes accepted = AcceptedSchemes::HttpOnly);

} // namespace vantrel::net
