#include "net/request_head.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vantrel::net {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A value with a line break would end the header early and let the rest pass for
// headers of its own, so it is refused; a tab is ordinary header white space.
bool fitsOnOneHeaderLine(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

} // namespace

RequestHead buildRequestHead(HttpMethod method, const HttpAddress& address,
                             const RequestSettings& settings, std::string_view cookie,
                             std::size_t contentLength) {
    const bool post = method == HttpMethod::Post;
    const std::string length = post ? std::to_string(contentLength) : std::string();
    const std::array<std::pair<std::string_view, std::string_view>, 8> headers{{
        {"Connection", settings.connection},
        {"Content-Encoding", settings.contentEncoding},
        {"Content-Type", settings.contentType},
        {"Content-Length", length},
        {"Host", address.hostHeader},
        {"Accept", settings.accept},
        {"User-Agent", settings.userAgent},
        {"Cookie", cookie},
    }};

    RequestHead head;
    head.bytes.reserve(256 + address.target.size() + cookie.size());
    head.bytes.append(post ? "POST " : "GET ");
    head.bytes.append(address.target);
    head.bytes.append(post ? " HTTP/1.0" : " HTTP/1.1");
    head.bytes.append(kCrLf);
    for (const auto& [name, value] : headers) {
        if (value.empty()) {
            continue;
        }
        if (!fitsOnOneHeaderLine(value)) {
            return {std::string(), std::string(name)};
        }
        head.bytes.append(name).append(": ").append(value).append(kCrLf);
    }
    head.bytes.append(kCrLf);
    return head;
}

} // namespace vantrel::net
