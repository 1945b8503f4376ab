#pragma once
// The URL-verification handshake, judged as the platform judges it: the body must be
// exactly the echostr it sent, nothing around it.

#include <string_view>

namespace vantrel::platform {

enum class HandshakeVerdict {
    Echoed,     // exactly echostr
    PaddedEcho, // echostr with white space around it, which the platform refuses
    NotEchoed,  // anything else
};

HandshakeVerdict judgeHandshake(std::string_view body, std::string_view echostr);

} // namespace vantrel::platform
