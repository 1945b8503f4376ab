#include "message/submission.h"

#include "message/message_type.h"
#include "message/notices.h"
#include "message/reply_decoding.h"
#include "message/system_text.h"

#include <optional>
#include <string_view>

namespace vantrel {

namespace {

constexpr std::string_view kAccept = "text/javascript";
constexpr std::string_view kContentType = "application/xml";
// Declared although the body goes out in the system code page: servers written for
// the platform expect this header as the platform sends it.
constexpr std::string_view kContentEncoding = "utf-8";

void addNotice(std::string& area, std::string_view utf8Notice) {
    notices::appendNoticeBlock(area, systemFromUtf8(utf8Notice));
}

} // namespace

std::optional<FieldGap> firstFieldGap(int messageType, const SubmissionFields& fields) {
    if (messageType == kTextMessage && fields.content.empty()) {
        return FieldGap{notices::kKeywordMissing, FocusTarget::Content};
    }
    if (messageType == kMenuClickEvent && fields.content.empty()) {
        return FieldGap{notices::kMenuEventMissing, FocusTarget::Content};
    }
    if (messageType == kLocationMessage && (fields.locationX.empty() || fields.locationY.empty())) {
        return FieldGap{notices::kLocationMissing, FocusTarget::LocationX};
    }
    return std::nullopt;
}

std::string submissionAddress(const std::string& serverUrl, const std::string& token) {
    return serverUrl + "?token=" + token;
}

void applySubmissionRequestValues(net::RequestSettings& request) {
    request.accept = kAccept;
    request.contentType = kContentType;
    request.contentEncoding = kContentEncoding;
}

SubmissionResult submitPushMessage(int messageType, const SubmissionFields& fields,
                                   const std::string& previewText, net::HttpClient& client) {
    SubmissionResult result;
    result.address = submissionAddress(fields.serverUrl, fields.token);

    if (const auto gap = firstFieldGap(messageType, fields)) {
        addNotice(result.resultArea, gap->notice);
        result.focus = gap->focus;
        return result;
    }

    applySubmissionRequestValues(client.request());
    result.outcome = client.post(result.address, previewText);
    result.sent = true;

    switch (result.outcome.kind) {
    case net::OutcomeKind::Reply:
        result.resultArea = decodeReplyForDisplay(result.outcome.body);
        if (result.resultArea.empty()) {
            addNotice(result.resultArea, notices::kEmptyReply);
        }
        break;
    case net::OutcomeKind::ProtocolFailure:
        // The error body is shown as the server sent it, never decoded.
        result.resultArea = result.outcome.body;
        addNotice(result.resultArea, notices::kServerError);
        break;
    case net::OutcomeKind::OtherFailure:
        addNotice(result.resultArea, notices::transportFailure(result.outcome.error));
        break;
    }
    return result;
}

} // namespace vantrel
