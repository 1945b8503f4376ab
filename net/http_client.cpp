#include "net/http_client.h"

#include "net/ascii_text.h"
#include "net/http_address.h"
#include "net/request_head.h"
#include "net/tls_context.h"
#include "net/wire_exchange.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace vantrel::net {

namespace {

constexpr const char* kKeepAlive = "keep-alive";

// The exchange handed to the runner, which runs it off the caller's thread (a window keeps
// painting meanwhile). Nothing of the client is touched from there; a failure thrown
// there reaches the caller here.
WireResult exchangeThroughRunner(const HttpClient::Runner& runner, const HttpAddress& address,
                                 std::string_view head, std::string_view body,
                                 const ExchangeLimits& limits, const TlsContext* tls,
                                 const Cancellation* clientCancel) {
    WireResult result;
    std::exception_ptr failure;
    runner([&](const Cancellation* runnerCancel) {
        try {
            // The runner's cancellation (its owner going away) when it hands one, else
            // the client's own.
            const Cancellation* cancel = runnerCancel != nullptr ? runnerCancel : clientCancel;
            result = exchangeOnWire(address, head, body, limits, tls, cancel);
        } catch (...) {
            failure = std::current_exception();
        }
    });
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
    if (request_.style == RequestStyle::Window) {
        request_.connection = kKeepAlive;
    }
    return exchange(HttpMethod::Post, address, &body, limits);
}

HttpOutcome HttpClient::get(const std::string& address, const ExchangeLimits& limits) {
    return exchange(HttpMethod::Get, address, nullptr, limits);
}

HttpOutcome HttpClient::exchange(HttpMethod method, const std::string& address,
                                 const std::string* body, const ExchangeLimits& limits) {
    const std::string_view bodyBytes = body ? std::string_view(*body) : std::string_view();
    const PreparedRequest prepared =
        prepareRequest(method, address, bodyBytes.size(), request_, tls_, cookies_);
    if (!prepared.target) {
        return failedWith<HttpOutcome>(prepared);
    }
    const HttpAddress& target = *prepared.target;
    if (target.tls && (!tlsContext_ || tlsContext_->settings() != tls_)) {
        std::string failure;
        tlsContext_ = TlsContext::load(tls_, failure);
        if (!tlsContext_) {
            return failedWith<HttpOutcome>({TransportError::Tls, std::move(failure)});
        }
    }
    // Held for the whole exchange: a nested exchange run from a runner's event loop could
    // replace it meanwhile.
    const std::shared_ptr<const TlsContext> tls = target.tls ? tlsContext_ : nullptr;

    WireResult result =
        runner_ ? exchangeThroughRunner(runner_, target, prepared.head, bodyBytes, limits,
                                        tls.get(), cancel_)
                : exchangeOnWire(target, prepared.head, bodyBytes, limits, tls.get(), cancel_);
    if (keepsCookies(request_)) {
        for (const auto& setCookie : result.setCookies) {
            cookies_.store(setCookie, prepared.cookieHost, target.path);
        }
    }
    return std::move(result.outcome);
}

HttpClient::RequestPreview HttpClient::preview(HttpMethod method, const std::string& address,
                                               const std::string& body) const {
    RequestSettings inForce = request_;
    if (method == HttpMethod::Post && inForce.style == RequestStyle::Window) {
        inForce.connection = kKeepAlive; // post() sets it before sending
    }
    PreparedRequest prepared =
        prepareRequest(method, address, body.size(), inForce, tls_, cookies_);
    if (!prepared.target) {
        return failedWith<RequestPreview>(std::move(prepared));
    }
    RequestPreview preview;
    preview.bytes = prepared.head + body;
    return preview;
}

HttpClient::RequestPreview HttpClient::previewPost(const std::string& address,
                                                   const std::string& body) const {
    return preview(HttpMethod::Post, address, body);
}

HttpClient::RequestPreview HttpClient::previewGet(const std::string& address) const {
    return preview(HttpMethod::Get, address, {});
}

} // namespace vantrel::net
