#pragma once
// The window's test of the fields a message type needs, for callers that address the
// request themselves (a signed address) and so cannot go through submitPushMessage.

#include "message/submission.h"

#include <optional>
#include <string_view>

namespace vantrel::cli {

// The notice (UTF-8) of the first required field that is empty, or nothing when the
// message may be sent. "Empty" means no character at all: a single space passes.
std::optional<std::string_view> missingFieldNotice(int messageType, const SubmissionFields& fields);

} // namespace vantrel::cli
