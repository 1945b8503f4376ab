// A banner body from a web server through the JPEG decoder and its size guards.

#include "fuzz_check.h"
#include "ui/banner/banner_picture.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using vantrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture =
        vantrel::decodeBannerPicture(std::string_view(reinterpret_cast<const char*>(data), size));
    if (picture) {
        require(!picture->isNull(), "a picture has pixels");
        require(picture->width() >= 1 && picture->width() <= vantrel::kBannerMaxSide &&
                    picture->height() >= 1 && picture->height() <= vantrel::kBannerMaxSide,
                "a picture is within the size guard");
    }
    return 0;
}
