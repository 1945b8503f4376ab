#pragma once
// A push body written by hand (--body, a scenario's body:) is what the platform sends, so
// the query, the encrypted envelope and the reply check take their facts from it rather
// than from the options around it.

#include "platform/push_draft.h"
#include "platform/reply_check.h"

#include <cstdint>
#include <string>

namespace vantrel::platform {

struct GivenPush {
    ComposedPush composed; // ToUserName, FromUserName and CreateTime as the body has them
    PushKind kind = PushKind::Unknown;
};

// Reads the body's own ToUserName, FromUserName, CreateTime, MsgType and Event; each one
// the body lacks (or a body that is no readable XML) takes the value given here.
GivenPush readGivenPush(std::string body, const std::string& toUserName,
                        const std::string& fromUserName, std::int64_t nowSeconds);

} // namespace vantrel::platform
