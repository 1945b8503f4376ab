#include "platform/forgery.h"

#include "platform/reply_elements.h"

#include <algorithm>

namespace vantrel::platform {

namespace {

char nextHexDigit(char c) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    const auto at = kDigits.find(c);
    return at == std::string_view::npos ? c : kDigits[(at + 1) % kDigits.size()];
}

} // namespace

std::string forgeSignatures(std::string_view address) {
    std::string forged(address);
    const auto queryStart = forged.find('?');
    if (queryStart == std::string::npos) {
        return forged;
    }
    std::size_t at = queryStart + 1;
    while (at < forged.size()) {
        const auto end = std::min(forged.find('&', at), forged.size());
        const std::string_view item(forged.data() + at, end - at);
        for (const std::string_view name : {"signature=", "msg_signature="}) {
            if (item.starts_with(name)) {
                for (auto i = at + name.size(); i < end; ++i) {
                    forged[i] = nextHexDigit(forged[i]);
                }
            }
        }
        at = end + 1;
    }
    return forged;
}

ForgeryVerdict judgeForgedHandshake(const ForgeryAnswer& forged, std::string_view echostr) {
    return forged.replied && forged.body == echostr ? ForgeryVerdict::Accepted
                                                    : ForgeryVerdict::Refused;
}

ForgeryVerdict judgeForgedPush(const ForgeryAnswer& genuine, const ForgeryAnswer& forged) {
    if (!forged.replied) {
        return ForgeryVerdict::Refused;
    }
    if (!isNoReply(forged.body)) {
        // A passive reply (plain or encrypted) to a push nobody can have sent, or the
        // genuine push's answer again. Any other text with a 2xx is a refusal with the
        // wrong status ("Invalid signature" and the like).
        const bool passiveReply = forged.body.find("<MsgType") != std::string::npos ||
                                  forged.body.find("<Encrypt") != std::string::npos;
        return passiveReply || forged.body == genuine.body ? ForgeryVerdict::Accepted
                                                           : ForgeryVerdict::Refused;
    }
    return genuine.replied && !isNoReply(genuine.body) ? ForgeryVerdict::Refused
                                                       : ForgeryVerdict::Inconclusive;
}

} // namespace vantrel::platform
