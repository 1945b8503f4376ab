#include "platform/url_verification.h"

namespace vantrel::platform {

HandshakeVerdict judgeHandshake(std::string_view body, std::string_view echostr) {
    if (body == echostr) {
        return HandshakeVerdict::Echoed;
    }
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = body.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return HandshakeVerdict::NotEchoed;
    }
    const auto last = body.find_last_not_of(kBlanks);
    return body.substr(first, last - first + 1) == echostr ? HandshakeVerdict::PaddedEcho
                                                           : HandshakeVerdict::NotEchoed;
}

} // namespace vantrel::platform
