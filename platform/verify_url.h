#pragma once
// The URL-verification handshake as the platform runs it when a developer saves the
// server's address, followed by the same handshake with a forged signature: a server
// passes when it echoes the first and refuses the second.

#include "net/http_client.h"
#include "platform/delivery.h"
#include "platform/forgery.h"
#include "platform/url_verification.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel::platform {

struct Handshake {
    std::string echostr;
    std::string address; // the GET's address, signed (or forged)
    Delivery delivery;
};

struct UrlVerification {
    Handshake genuine;
    // For a 2xx answer to the genuine handshake; NotEchoed otherwise.
    HandshakeVerdict echo = HandshakeVerdict::NotEchoed;
    // Sent only once the genuine handshake was echoed.
    std::optional<Handshake> forged;
    ForgeryVerdict forgedVerdict = ForgeryVerdict::Refused;

    bool passed() const { return forged && forgedVerdict != ForgeryVerdict::Accepted; }
};

// `beforeEach` hears each request's address before it goes out, `afterEach` the
// verification so far once its answer came.
UrlVerification verifyUrl(net::HttpClient& client, const std::string& url, const std::string& token,
                          const net::ExchangeLimits& limits,
                          const std::function<void(const std::string& address)>& beforeEach = {},
                          const std::function<void(const UrlVerification&)>& afterEach = {});

} // namespace vantrel::platform
