#pragma once
// The forgery probe: the push just delivered, again with a wrong signature, judged
// against the genuine push's answer (forgery.h says how).

#include "net/http_client.h"
#include "platform/delivery.h"
#include "platform/forgery.h"
#include "platform/outgoing_push.h"

#include <functional>
#include <string>

namespace vantrel::platform {

struct ForgeryProbe {
    std::string address; // the push's address with its signatures forged
    Delivery forged;
    ForgeryVerdict verdict = ForgeryVerdict::Refused;
};

// `genuine` is what the push itself got; `beforeSend` hears the forged address first.
ForgeryProbe probeForgery(net::HttpClient& client, const OutgoingPush& push,
                          const net::HttpOutcome& genuine, const net::ExchangeLimits& limits,
                          const std::function<void(const std::string& address)>& beforeSend = {});

} // namespace vantrel::platform
