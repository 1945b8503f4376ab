#pragma once
// What a server sent a follower through the API, read back from the call log: the
// customer-service and template messages the platform accepted. The window's chat,
// scenario expectations and the load run's answer times all ask this of a call.

#include "platform/api/api_state.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::platform::api {

struct ActiveMessage {
    enum class Kind { Custom, Template };
    Kind kind = Kind::Custom;
    std::string touser;
    std::string msgType;    // a custom message's msgtype
    std::string text;       // a custom text message's content
    std::string templateId; // a template message's template_id
    std::int64_t atMs = 0;
};

// Nothing for any other call, one the API refused, or one naming no follower.
std::optional<ActiveMessage> activeMessageOf(const CallRecord& call);

} // namespace vantrel::platform::api
