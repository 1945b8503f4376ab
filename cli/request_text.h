#pragma once
// The bytes HttpClient puts on the wire for a request, rendered for --show-request.
// Rebuilt from the same request values and cookie jar the client uses, because the
// client offers no hook that hands out the request it is about to write.

#include "net/http_client.h"

#include <optional>
#include <string>

namespace vantrel::cli {

struct AddressParts {
    std::string host;         // as written in the address
    std::string port;         // empty: 80
    std::string pathAndQuery; // "/" when the address names none
    std::string path;         // without the query, for cookie matching
};

// Only http:// addresses go out; anything else gives nothing (the client refuses it too).
std::optional<AddressParts> splitHttpAddress(const std::string& address);

enum class Method { Post, Get };

// Request line, headers in the client's order (empty values left out), empty line, body.
// `settings` are the values in force for this request; a POST always goes out with
// "Connection: keep-alive", whatever `settings` held before.
std::string renderRequest(Method method, const std::string& address, const std::string& body,
                          const net::RequestSettings& settings, const net::CookieJar& cookies);

} // namespace vantrel::cli
