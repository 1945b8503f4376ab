#pragma once
// Cookies kept in memory for the run and sent back only where host and path match.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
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

// Limits like a browser's, so a server that sets cookies without end cannot make every
// later request slower and larger: 180 for one domain and 3000 in all, as browsers keep
// (the cookie standard asks for at least 50 and 3000). A domain is the host for a
// cookie without a Domain attribute, else that attribute.
inline constexpr std::size_t kMaxCookiesPerDomain = 180;
inline constexpr std::size_t kMaxCookies = 3000;

class CookieJar {
public:
    // Takes one Set-Cookie header value received from `host` for request path `requestPath`.
    void store(std::string_view setCookie, std::string_view host, std::string_view requestPath);
    // "a=1; b=2" for a request to host/path, or empty.
    std::string headerFor(std::string_view host, std::string_view path) const;
    // Every cookie kept, in the order they were first set.
    std::vector<Cookie> all() const;
    std::size_t size() const { return cookies_.size(); }

private:
    // A domain's cookies lie together, so a request looks only at the domains its host
    // belongs to; finding a cookie to replace or to send costs the log of the jar's size.
    struct Key {
        std::string domain;
        std::string name;
        std::string path;
        auto operator<=>(const Key&) const = default;
    };
    struct Kept {
        Cookie cookie;
        std::uint64_t setAt; // order of first setting; a replacement keeps it
    };
    using Cookies = std::map<Key, Kept>;

    void erase(Cookies::iterator kept);
    // Makes room for one more cookie of `domain`: the one set longest ago goes, of the
    // domain when it is full, of the whole jar when that is.
    void makeRoomFor(const std::string& domain);

    Cookies cookies_;
    std::map<std::uint64_t, Cookies::iterator> bySetting_;
    std::map<std::string, std::size_t, std::less<>> perDomain_;
    std::uint64_t nextSetting_ = 0;
};

} // namespace vantrel::net
