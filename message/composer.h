#pragma once
// Builds the push message XML exactly as the platform sends it: CR LF after every
// line but the last, field texts inserted byte for byte except where XML needs them
// escaped ("]]>" in CDATA text, "&", "<", ">" in bare values).

#include "message/push_values.h"

#include <string>

namespace vantrel {

// 8-bit texts in the system code page, as the window's fields deliver them.
struct ComposerFields {
    std::string toUserName;   // official account ID
    std::string fromUserName; // follower OpenID
    std::string content;      // keyword, menu event key or image address
    std::string locationX;
    std::string locationY;
};

std::string composePushMessage(int messageType, const ComposerFields& fields,
                               PushValueGenerator& values);

} // namespace vantrel
