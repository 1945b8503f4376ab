#include "net/request_head.h"

#include "net/ascii_text.h"

#include <utility>
#include <vector>

namespace vantrel::net {

namespace {

constexpr std::string_view kCrLf = "\r\n";

using Header = std::pair<std::string_view, std::string_view>;

std::vector<Header> windowHeaders(const RequestSettings& settings, std::string_view length,
                                  std::string_view host, std::string_view cookie) {
    return {
        {"Connection", settings.connection},
        {"Content-Encoding", settings.contentEncoding},
        {"Content-Type", settings.contentType},
        {"Content-Length", length},
        {"Host", host},
        {"Accept", settings.accept},
        {"User-Agent", settings.userAgent},
        {"Cookie", cookie},
    };
}

std::vector<Header> platformStyleHeaders(HttpMethod method, const RequestSettings& settings,
                                         std::string_view length, std::string_view host) {
    std::vector<Header> headers;
    headers.reserve(settings.headers.fields().size() + 2);
    headers.emplace_back("Host", host);
    for (const auto& field : settings.headers.fields()) {
        if (method == HttpMethod::Get && ascii::equalsIgnoringCase(field.name, "Content-Type")) {
            continue;
        }
        headers.emplace_back(field.name, field.value);
    }
    headers.emplace_back("Content-Length", length);
    return headers;
}

} // namespace

RequestHead buildRequestHead(HttpMethod method, const HttpAddress& address,
                             const RequestSettings& settings, std::string_view cookie,
                             std::size_t contentLength) {
    const bool post = method == HttpMethod::Post;
    const bool window = settings.style == RequestStyle::Window;
    const std::string length = post ? std::to_string(contentLength) : std::string();
    const std::vector<Header> headers =
        window ? windowHeaders(settings, length, address.hostHeader, cookie)
               : platformStyleHeaders(method, settings, length, address.hostHeader);

    RequestHead head;
    head.bytes.reserve(256 + address.target.size() + cookie.size());
    head.bytes.append(post ? "POST " : "GET ");
    head.bytes.append(address.target);
    head.bytes.append(post && window ? " HTTP/1.0" : " HTTP/1.1");
    head.bytes.append(kCrLf);
    for (const auto& [name, value] : headers) {
        if (value.empty()) {
            continue;
        }
        if (!isHeaderName(name) || !fitsOnOneHeaderLine(value)) {
            return {std::string(), std::string(name)};
        }
        head.bytes.append(name).append(": ").append(value).append(kCrLf);
    }
    head.bytes.append(kCrLf);
    return head;
}

bool keepsCookies(const RequestSettings& settings) {
    return settings.style == RequestStyle::Window;
}

PreparedRequest prepareRequest(HttpMethod method, const std::string& address, std::size_t bodySize,
                               const RequestSettings& settings, const TlsSettings& tls,
                               const CookieJar& cookies) {
    AddressCheck check = parseHttpAddress(address, tls.enabled ? AcceptedSchemes::HttpAndHttps
                                                               : AcceptedSchemes::HttpOnly);
    if (!check.address) {
        return failedWith<PreparedRequest>(std::move(check));
    }
    PreparedRequest prepared;
    prepared.cookieHost = ascii::lower(check.address->host);
    const std::string cookie = keepsCookies(settings)
                                   ? cookies.headerFor(prepared.cookieHost, check.address->path)
                                   : std::string();
    RequestHead head = buildRequestHead(method, *check.address, settings, cookie, bodySize);
    if (head.bytes.empty()) {
        return failedWith<PreparedRequest>(
            {TransportError::BadAddress,
             "request: the " + head.badHeader + " value holds a line break"});
    }
    prepared.target = std::move(check.address);
    prepared.head = std::move(head.bytes);
    return prepared;
}

} // namespace vantrel::net
