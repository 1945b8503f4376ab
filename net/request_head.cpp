#include "net/request_head.h"

#include "net/ascii_text.h"

#include <charconv>
#include <iterator>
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

RequestHeadTemplate::RequestHeadTemplate(HttpMethod method, const HttpAddress& address,
                                         const RequestSettings& settings, std::string_view cookie)
    : post_(method == HttpMethod::Post) {
    const bool window = settings.style == RequestStyle::Window;
    // Stands for Content-Length's value, which is never empty for a Post; only where it
    // points matters.
    constexpr std::string_view kLength = "0";
    const std::string_view length = post_ ? kLength : std::string_view();
    const std::vector<Header> headers =
        window ? windowHeaders(settings, length, address.hostHeader, cookie)
               : platformStyleHeaders(method, settings, length, address.hostHeader);

    start_.append(post_ ? "POST " : "GET ");
    start_.append(address.target);
    std::string* out = &middle_;
    out->append(post_ && window ? " HTTP/1.0" : " HTTP/1.1");
    out->append(kCrLf);
    for (const auto& [name, value] : headers) {
        if (value.empty()) {
            continue;
        }
        if (!isHeaderName(name) || !fitsOnOneHeaderLine(value)) {
            start_.clear();
            middle_.clear();
            end_.clear();
            badHeader_ = std::string(name);
            return;
        }
        out->append(name).append(": ");
        if (value.data() == kLength.data()) {
            out = &end_;
        } else {
            out->append(value);
        }
        out->append(kCrLf);
    }
    out->append(kCrLf);
}

void RequestHeadTemplate::write(std::string_view targetEnd, std::size_t contentLength,
                                std::string& head) const {
    head.clear();
    head.append(start_).append(targetEnd).append(middle_);
    if (post_) {
        char digits[24];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), contentLength);
        head.append(digits, written.ptr).append(end_);
    }
}

RequestHead buildRequestHead(HttpMethod method, const HttpAddress& address,
                             const RequestSettings& settings, std::string_view cookie,
                             std::size_t contentLength) {
    const RequestHeadTemplate layout(method, address, settings, cookie);
    RequestHead head;
    if (layout.refused()) {
        head.badHeader = layout.badHeader();
        return head;
    }
    layout.write({}, contentLength, head.bytes);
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
