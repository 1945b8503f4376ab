#include "platform/probe_forgery.h"

namespace vantrel::platform {

ForgeryProbe probeForgery(net::HttpClient& client, const OutgoingPush& push,
                          const net::HttpOutcome& genuine, const net::ExchangeLimits& limits,
                          const std::function<void(const std::string&)>& beforeSend) {
    ForgeryProbe probe;
    probe.address = forgeSignatures(push.address);
    if (beforeSend) {
        beforeSend(probe.address);
    }
    probe.forged = deliverOnce(client, probe.address, &push.body, limits);
    const auto& forged = probe.forged.outcome;
    probe.verdict =
        judgeForgedPush({genuine.isReply(), genuine.body}, {forged.isReply(), forged.body});
    return probe;
}

} // namespace vantrel::platform
