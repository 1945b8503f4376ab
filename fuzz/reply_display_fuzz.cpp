// A server's reply body on its way to the result area: decoded for display, and the
// notice blocks the area can get after it (an empty reply, an error body).

#include "fuzz_check.h"
#include "message/notices.h"
#include "message/reply_decoding.h"
#include "message/system_text.h"

#include <cstddef>
#include <cstdint>
#include <string>

using vantrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);

    std::string area = vantrel::decodeReplyForDisplay(body);
#ifndef _WIN32
    // The system code page is UTF-8 here: valid UTF-8 converts to itself and anything
    // else is shown as it stands, so not one byte may change.
    require(area == body, "the reply shows byte for byte");
#endif
    if (area.empty()) {
        vantrel::notices::appendNoticeBlock(area,
                                            vantrel::systemFromUtf8(vantrel::notices::kEmptyReply));
        require(!area.empty(), "an empty reply gets its notice");
    }

    // An error body is shown as it stands, with the notice after it.
    std::string errorArea = body;
    const std::string notice = vantrel::systemFromUtf8(vantrel::notices::kServerError);
    vantrel::notices::appendNoticeBlock(errorArea, notice);
    require(errorArea.compare(0, body.size(), body) == 0, "the error body is kept whole");
    require(errorArea.find(notice, body.size()) != std::string::npos,
            "the notice follows the error body");
    return 0;
}
