#include "net/http_client.h"

#include "net/http_address.h"
#include "net/request_head.h"
#include "net/wire_exchange.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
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
WireResult exchangeWhileWaiting(const HttpClient::Waiter& waiter, const HttpAddress& address,
                                std::string_view head, std::string_view body,
                                const ExchangeLimits& limits) {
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
        });
        waiter([&finished] { return finished.load(std::memory_order_acquire); });
    } // joins: a waiter that returned early still gets the finished exchange
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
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
    const AddressCheck check = parseHttpAddress(address);
    if (!check.address) {
        return otherFailure(check.error, check.reason);
    }
    const HttpAddress& target = *check.address;
    const std::string cookieHost = lowerAscii(target.host);

    const HttpMethod httpMethod = method == "POST" ? HttpMethod::Post : HttpMethod::Get;
    const std::string_view bodyBytes = body ? std::string_view(*body) : std::string_view();
    const RequestHead head =
        buildRequestHead(httpMethod, target, request_, cookies_.headerFor(cookieHost, target.path),
                         bodyBytes.size());
    if (head.bytes.empty()) {
        return otherFailure(TransportError::BadAddress,
                            "request: the " + head.badHeader + " value holds a line break");
    }

    WireResult result = waiter_
                            ? exchangeWhileWaiting(waiter_, target, head.bytes, bodyBytes, limits)
                            : exchangeOnWire(target, head.bytes, bodyBytes, limits);
    for (const auto& setCookie : result.setCookies) {
        cookies_.store(setCookie, cookieHost, target.path);
    }
    return std::move(result.outcome);
}

} // namespace vantrel::net
