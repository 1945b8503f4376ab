// A reply read element by element, as a scenario's checks and captures read it: any
// bytes a server sends, decrypted or not.

#include "fuzz_check.h"
#include "platform/reply_elements.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

using vantrel::fuzz::require;
using namespace vantrel::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto read = readReplyElements(body);

    require(read.elements.size() <= kMaxKeptElements, "the elements kept have a bound");
    require(!read.elementsDropped || read.elements.size() == kMaxKeptElements,
            "elements are dropped only once the bound is reached");
    for (const auto& element : read.elements) {
        require(element.text.size() <= kMaxElementTextBytes, "each text kept has a bound");
        require(!element.cut || element.text.size() + 4 > kMaxElementTextBytes,
                "a text is cut only at the bound");
        require(!element.path.empty() && !element.path.starts_with('/') &&
                    !element.path.ends_with('/'),
                "every path names an element below the root");
        require(QString::fromUtf8(element.text.data(), static_cast<qsizetype>(element.text.size()))
                        .toUtf8()
                        .size() == static_cast<qsizetype>(element.text.size()),
                "a kept text is whole UTF-8, never cut inside a character");
    }
    return 0;
}
