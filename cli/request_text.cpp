#include "cli/request_text.h"

#include "net/http_address.h"
#include "net/request_head.h"

#include <algorithm>
#include <cctype>

namespace vantrel::cli {

RenderedRequest renderRequest(Method method, const std::string& address, const std::string& body,
                              const net::RequestSettings& settings, const net::CookieJar& cookies) {
    const auto check = net::parseHttpAddress(address);
    if (!check.address) {
        return {{}, check.reason};
    }
    const bool post = method == Method::Post;
    auto inForce = settings;
    if (post) {
        inForce.connection = "keep-alive"; // HttpClient::post sets it before sending
    }
    std::string cookieHost = check.address->host;
    std::transform(cookieHost.begin(), cookieHost.end(), cookieHost.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto head = net::buildRequestHead(
        post ? net::HttpMethod::Post : net::HttpMethod::Get, *check.address, inForce,
        cookies.headerFor(cookieHost, check.address->path), post ? body.size() : 0);
    if (head.bytes.empty()) {
        return {{}, "the " + head.badHeader + " value holds a line break"};
    }
    return {head.bytes + (post ? body : std::string()), {}};
}

} // namespace vantrel::cli
