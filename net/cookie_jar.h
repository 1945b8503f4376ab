#pragma once
// Cookies kept in memory for the run and sent back only where host and path match.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::net {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;   // lower case, without a leading dot
    bool hostOnly = true; // no Domain attribute: only the host that set it gets it back
    std::string path;
    // From Max-Age or Expires; none: kept until the program ends.
    std::optional<std::chrono::system_clock::time_point> expires;
};

class CookieJar {
public:
    // Takes one Set-Cookie header value received from `host` for request path `requestPath`.
    void store(std::string_view setCookie, std::string_view host, std::string_view requestPath);
    // "a=1; b=2" for a request to host/path, or empty.
    std::string headerFor(std::string_view host, std::string_view path) const;
    const std::vector<Cookie>& all() const { return cookies_; }

private:
    std::vector<Cookie> cookies_;
};

} // namespace vantrel::net
