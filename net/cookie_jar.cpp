#include "net/cookie_jar.h"

#include "net/ascii_text.h"
#include "net/cookie_date.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace vantrel::net {

namespace {

using SystemClock = std::chrono::system_clock;

bool isIpAddress(const std::string& host) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(host, ec);
    return !ec;
}

// As browsers match: the host is the domain, or a name under it. An IP address has
// no names under it.
bool domainMatches(const std::string& host, std::string_view domain) {
    if (host == domain) {
        return true;
    }
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.' && !isIpAddress(host);
}

// The folder of the request path: up to, not including, its last "/".
std::string defaultPath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') {
        return "/";
    }
    const auto lastSlash = requestPath.rfind('/');
    return lastSlash == 0 ? "/" : std::string(requestPath.substr(0, lastSlash));
}

std::optional<long long> maxAgeSeconds(std::string_view value) {
    const bool negative = !value.empty() && value.front() == '-';
    const std::string_view digits = negative ? value.substr(1) : value;
    if (digits.empty() || !ascii::allDigits(digits)) {
        return std::nullopt;
    }
    if (negative) {
        return 0;
    }
    // Longer than any lifetime worth counting: as good as forever.
    return digits.size() > 12 ? 999'999'999'999LL : std::stoll(std::string(digits));
}

bool expired(const Cookie& cookie, SystemClock::time_point now) {
    return cookie.expires && *cookie.expires <= now;
}

} // namespace

void CookieJar::store(std::string_view setCookie, std::string_view host,
                      std::string_view requestPath) {
    const auto now = SystemClock::now();
    const auto pairEnd = setCookie.find(';');
    const std::string_view pair = setCookie.substr(0, pairEnd);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    Cookie cookie;
    cookie.name = std::string(ascii::trim(pair.substr(0, equals)));
    cookie.value = std::string(ascii::trim(pair.substr(equals + 1)));
    if (cookie.name.empty()) {
        return;
    }

    std::string domainAttribute;
    std::optional<SystemClock::time_point> expiresAttribute;
    std::optional<long long> maxAge;
    bool secure = false;
    std::string_view attributes =
        pairEnd == std::string_view::npos ? std::string_view() : setCookie.substr(pairEnd + 1);
    while (!attributes.empty()) {
        const auto end = attributes.find(';');
        const std::string_view attribute = attributes.substr(0, end);
        attributes =
            end == std::string_view::npos ? std::string_view() : attributes.substr(end + 1);
        const auto attributeEquals = attribute.find('=');
        const std::string name = ascii::lower(ascii::trim(attribute.substr(0, attributeEquals)));
        const std::string_view value = attributeEquals == std::string_view::npos
                                           ? std::string_view()
                                           : ascii::trim(attribute.substr(attributeEquals + 1));
        if (name == "domain" && !value.empty()) {
            domainAttribute = ascii::lower(value.front() == '.' ? value.substr(1) : value);
        } else if (name == "path") {
            cookie.path =
                !value.empty() && value.front() == '/' ? std::string(value) : std::string();
        } else if (name == "expires") {
            if (const auto date = parseCookieDate(value)) {
                expiresAttribute = date;
            }
        } else if (name == "max-age") {
            if (const auto seconds = maxAgeSeconds(value)) {
                maxAge = seconds;
            }
        } else if (name == "secure") {
            secure = true;
        }
    }
    // Such a cookie only ever goes back over TLS, which this client never speaks.
    if (secure) {
        return;
    }

    const std::string requestHost = ascii::lower(host);
    if (domainAttribute.empty()) {
        cookie.domain = requestHost;
        cookie.hostOnly = true;
    } else if (domainMatches(requestHost, domainAttribute)) {
        cookie.domain = domainAttribute;
        cookie.hostOnly = false;
    } else {
        return; // a host may not set cookies for a domain it does not belong to
    }
    if (cookie.path.empty()) {
        cookie.path = defaultPath(requestPath);
    }
    if (maxAge) {
        // Counted in seconds first: the clock's nanoseconds overflow long before the
        // largest Max-Age read.
        const auto latest = std::chrono::duration_cast<std::chrono::seconds>(
            kLatestCookieExpiry - std::chrono::time_point_cast<std::chrono::seconds>(now));
        cookie.expires = *maxAge <= 0 ? SystemClock::time_point::min()
                                      : now + std::min(std::chrono::seconds(*maxAge), latest);
    } else {
        cookie.expires = expiresAttribute;
    }

    const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
    if (expired(cookie, now)) {
        if (same != cookies_.end()) {
            cookies_.erase(same); // how servers delete a cookie
        }
    } else if (same != cookies_.end()) {
        *same = std::move(cookie);
    } else {
        cookies_.push_back(std::move(cookie));
    }
}

std::string CookieJar::headerFor(std::string_view host, std::string_view path) const {
    const auto now = SystemClock::now();
    const std::string requestHost = ascii::lower(host);
    std::vector<const Cookie*> matching;
    for (const Cookie& cookie : cookies_) {
        const bool hostMatches = cookie.hostOnly ? requestHost == cookie.domain
                                                 : domainMatches(requestHost, cookie.domain);
        if (hostMatches && path.starts_with(cookie.path) && !expired(cookie, now)) {
            matching.push_back(&cookie);
        }
    }
    // Longer paths first, as browsers send them; otherwise in the order they were set.
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        return a->path.size() > b->path.size();
    });
    std::string header;
    for (const Cookie* cookie : matching) {
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie->name + "=" + cookie->value;
    }
    return header;
}

} // namespace vantrel::net
