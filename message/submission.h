#pragma once
// The submit command without its window: tests the fields the message type needs,
// POSTs the preview text, and says what the result area must show.

#include "net/http_client.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct SubmissionFields {
    std::string serverUrl;
    std::string token;
    std::string content;
    std::string locationX;
    std::string locationY;
};

enum class FocusTarget {
    Unchanged,
    Content,   // the content field
    LocationX, // the location X field
};

struct SubmissionResult {
    std::string address;    // server URL + "?token=" + token, always replaced
    std::string resultArea; // the whole new text of the result area
    FocusTarget focus = FocusTarget::Unchanged;
    bool sent = false;        // false when a field test stopped it
    net::HttpOutcome outcome; // meaningful only when sent
};

// The first field the message type needs that is empty: its notice (UTF-8) and where
// the focus goes. "Empty" is no character at all: a field holding spaces passes.
struct FieldGap {
    std::string_view notice;
    FocusTarget focus;
};
std::optional<FieldGap> firstFieldGap(int messageType, const SubmissionFields& fields);

std::string submissionAddress(const std::string& serverUrl, const std::string& token);

// The request values every submission leaves on the shared client.
void applySubmissionRequestValues(net::RequestSettings& request);

SubmissionResult submitPushMessage(int messageType, const SubmissionFields& fields,
                                   const std::string& previewText, net::HttpClient& client);

} // namespace vantrel
