#include "cli/request_text.h"

#include <algorithm>
#include <cctype>

namespace vantrel::cli {

namespace {

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

void header(std::string& out, std::string_view name, const std::string& value) {
    if (value.empty()) {
        return;
    }
    out.append(name).append(": ").append(value).append("\r\n");
}

} // namespace

std::optional<AddressParts> splitHttpAddress(const std::string& address) {
    constexpr std::string_view scheme = "http://";
    if (!startsWithNoCase(address, scheme)) {
        return std::nullopt;
    }
    const auto rest = address.substr(scheme.size());
    const auto authorityEnd = rest.find_first_of("/?#");
    const auto authority = rest.substr(0, authorityEnd);
    AddressParts parts;
    // A bracketed IPv6 literal holds colons of its own.
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        parts.host = authority.substr(0, colon);
        parts.port = authority.substr(colon + 1);
    } else {
        parts.host = authority;
    }
    if (parts.host.empty()) {
        return std::nullopt;
    }
    auto target = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target.front() != '/') {
        target = "/" + target;
    }
    parts.pathAndQuery = target;
    parts.path = target.substr(0, target.find('?'));
    return parts;
}

std::string renderRequest(Method method, const std::string& address, const std::string& body,
                          const net::RequestSettings& settings, const net::CookieJar& cookies) {
    const auto parts = splitHttpAddress(address);
    if (!parts) {
        return {};
    }
    const bool post = method == Method::Post;
    std::string out = post ? "POST " : "GET ";
    out.append(parts->pathAndQuery).append(post ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    header(out, "Connection", post ? std::string("keep-alive") : settings.connection);
    header(out, "Content-Encoding", settings.contentEncoding);
    header(out, "Content-Type", settings.contentType);
    if (post) {
        header(out, "Content-Length", std::to_string(body.size()));
    }
    const bool defaultPort = parts->port.empty() || parts->port == "80";
    header(out, "Host", defaultPort ? parts->host : parts->host + ":" + parts->port);
    header(out, "Accept", settings.accept);
    header(out, "User-Agent", settings.userAgent);
    header(out, "Cookie", cookies.headerFor(parts->host, parts->path));
    out.append("\r\n");
    if (post) {
        out.append(body);
    }
    return out;
}

} // namespace vantrel::cli
