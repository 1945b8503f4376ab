#include "ui/banner_picture.h"

#include <turbojpeg.h>

#include <memory>

namespace vantrel {
namespace {

struct DecompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, DecompressorDeleter>;

// A warning means the image data is damaged (truncated, stray markers, bad codes):
// stop at the first one rather than show a part of the picture. The scan limit guards
// against progressive files built to take forever.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT;

} // namespace

std::optional<QImage> decodeBannerPicture(std::string_view body) {
    if (body.empty() || body.size() > kBannerMaxBodyBytes) {
        return std::nullopt;
    }
    const Decompressor decompressor(tjInitDecompress());
    if (!decompressor) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    const auto size = static_cast<unsigned long>(body.size());

    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(decompressor.get(), bytes, size, &width, &height, &subsampling,
                            &colourspace) != 0) {
        return std::nullopt;
    }
    // Checked before anything is allocated for the pixels.
    if (width < 1 || height < 1 || width > kBannerMaxSide || height > kBannerMaxSide) {
        return std::nullopt;
    }

    QImage picture(width, height, QImage::Format_RGB888);
    if (picture.isNull()) {
        return std::nullopt;
    }
    // Qt pads each row to four bytes; the decoder must write at that pitch.
    if (tjDecompress2(decompressor.get(), bytes, size, picture.bits(), width,
                      static_cast<int>(picture.bytesPerLine()), height, TJPF_RGB,
                      kDecodeFlags) != 0) {
        return std::nullopt;
    }
    return picture;
}

} // namespace vantrel
