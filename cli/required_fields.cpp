#include "cli/required_fields.h"

#include "message/message_type.h"
#include "message/notices.h"

namespace vantrel::cli {

std::optional<std::string_view> missingFieldNotice(int messageType,
                                                   const SubmissionFields& fields) {
    if (messageType == kTextMessage && fields.content.empty()) {
        return notices::kKeywordMissing;
    }
    if (messageType == kMenuClickEvent && fields.content.empty()) {
        return notices::kMenuEventMissing;
    }
    if (messageType == kLocationMessage && (fields.locationX.empty() || fields.locationY.empty())) {
        return notices::kLocationMissing;
    }
    return std::nullopt;
}

} // namespace vantrel::cli
