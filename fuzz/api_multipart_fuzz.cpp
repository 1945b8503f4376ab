// multipart/form-data bodies: the first line is the Content-Type, the rest the body.

#include "fuzz_check.h"
#include "platform/api/multipart.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto lineEnd = input.find('\n');
    const auto contentType = input.substr(0, lineEnd);
    const auto body =
        lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);
    const auto boundary = platform::api::formBoundary(contentType);
    if (!boundary) {
        return 0;
    }
    fuzz::require(!boundary->empty() && boundary->size() <= 70, "boundary of 1 to 70");
    const auto form = platform::api::parseForm(body, *boundary);
    fuzz::require(form.parts.size() <= platform::api::kMaxFormParts, "parts bounded");
    for (const auto& part : form.parts) {
        fuzz::require(part.data.data() >= body.data() &&
                          part.data.data() + part.data.size() <= body.data() + body.size(),
                      "a part's data lies within the body");
    }
    return 0;
}
