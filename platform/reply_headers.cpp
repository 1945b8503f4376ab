#include "platform/reply_headers.h"

#include "net/ascii_text.h"

namespace vantrel::platform {

std::optional<std::string> contentEncodingOf(const net::HttpOutcome& outcome) {
    for (const auto& field : outcome.headers) {
        if (net::ascii::equalsIgnoringCase(field.name, "Content-Encoding")) {
            return field.value;
        }
    }
    return std::nullopt;
}

} // namespace vantrel::platform
