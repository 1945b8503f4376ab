#include "net/http_client.h"

#include "net/http_address.h"
#include "net/request_head.h"
#include "net/wire_exchange.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <optional>
#include <thread>

namespace vantrel::net {

namespace {

constexpr const char* kKeepAlive = "keep-alive";

HttpOutcome otherFailure(TransportError error, std::string reason) {
    HttpOutcome outcome;
    outcome.kind = OutcomeKind::OtherFailure;
    outcome.error = error;
    outcome.reason = std::move(reason);
    return outcome;
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The exchange on a thread of its own while the waiter keeps the caller's thread busy
// (a window painting). Nothing of the client is touched from the worker.
WireResult exchangeWhileWaiting(const HttpClient::Waiter& waiter,
                                const HttpClient::FinishedNotice& notice,
                                const HttpAddress& address, std::string_view head,
                                std::string_view body, const ExchangeLimits& limits) {
    WireResult result;
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    {
        std::jthread worker([&] {
            try {
                result = exchangeOnWire(address, head, body, limits);
            } catch (...) {
                failure = std::current_exception();
            }
            finished.store(true, std::memory_order_release);
            if (notice) {
                notice();
            }
        });
        waiter([&finished] { return finished.load(std::memory_order_acquire); });
    } // joins: a waiter that returned early still gets the finished exchange
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

// Everything an exchange decides before it touches the network.
struct PreparedRequest {
    std::optional<HttpAddress> target;
    std::string cookieHost;
    std::string head;
    TransportError error = TransportError::None;
    std::string reason;
};

PreparedRequest prepareRequest(HttpMethod method, const std::string& address, std::size_t bodySize,
                               const RequestSettings& settings, const CookieJar& cookies) {
    PreparedRequest prepared;
    AddressCheck check = parseHttpAddress(address);
    if (!check.address) {
        prepared.error = check.error;
        prepared.reason = std::move(check.reason);
        return prepared;
    }
    prepared.cookieHost = lowerAscii(check.address->host);
    RequestHead head =
        buildRequestHead(method, *check.address, settings,
                         cookies.headerFor(prepared.cookieHost, check.address->path), bodySize);
    if (head.bytes.empty()) {
        prepared.error = TransportError::BadAddress;
        prepared.reason = "request: the " + head.badHeader + " value holds a line break";
        return prepared;
    }
    prepared.target = std::move(check.address);
    prepared.head = std::move(head.bytes);
    return prepared;
}

} // namespace

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::post(const std::string& address, const std::string& body,
                             const ExchangeLimits& limits) {
    request_.connection = kKeepAlive;
    return exchange("POST", address, &body, limits);
}

HttpOutcome HttpClient::get(const std::string& address, const ExchangeLimits& limits) {
    return exchange("GET", address, nullptr, limits);
}

HttpOutcome HttpClient::exchange(const std::string& method, const std::string& address,
                                 const std::string* body, const ExchangeLimits& limits) {
    const HttpMethod httpMethod = method == "POST" ? HttpMethod::Post : HttpMethod::Get;
    const std::string_view bodyBytes = body ? std::string_view(*body) : std::string_view();
    const PreparedRequest prepared =
        prepareRequest(httpMethod, address, bodyBytes.size(), request_, cookies_);
    if (!prepared.target) {
        return otherFailure(prepared.error, prepared.reason);
    }
    const HttpAddress& target = *prepared.target;

    WireResult result = waiter_ ? exchangeWhileWaiting(waiter_, finishedNotice_, target,
                                                       prepared.head, bodyBytes, limits)
                                : exchangeOnWire(target, prepared.head, bodyBytes, limits);
    for (const auto& setCookie : result.setCookies) {
        cookies_.store(setCookie, prepared.cookieHost, target.path);
    }
    return std::move(result.outcome);
}

HttpClient::RequestPreview HttpClient::previewPost(const std::string& address,
                                                   const std::string& body) const {
    RequestSettings inForce = request_;
    inForce.connection = kKeepAlive; // post() sets it before sending
    PreparedRequest prepared =
        prepareRequest(HttpMethod::Post, address, body.size(), inForce, cookies_);
    if (!prepared.target) {
        return {{}, prepared.error, std::move(prepared.reason)};
    }
    return {prepared.head + body, TransportError::None, {}};
}

HttpClient::RequestPreview HttpClient::previewGet(const std::string& address) const {
    PreparedRequest prepared = prepareRequest(HttpMethod::Get, address, 0, request_, cookies_);
    if (!prepared.target) {
        return {{}, prepared.error, std::move(prepared.reason)};
    }
    return {std::move(prepared.head), TransportError::None, {}};
}

} // namespace vantrel::net
