#include "ui/banner/banner_picture.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <vector>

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

struct Header {
    int width = 0;
    int height = 0;
    int colourspace = 0;
};

// CMYK as Adobe's applications store it, and as the decoder hands it over: each value
// is 255 minus the ink, so full ink is 0. Multiplying by the inverted black gives RGB.
QImage rgbFromInvertedCmyk(const std::vector<unsigned char>& cmyk, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB888);
    if (picture.isNull()) {
        return picture;
    }
    const auto scale = [](unsigned char value, unsigned char black) {
        return static_cast<uchar>((value * black + 127) / 255);
    };
    for (int y = 0; y < height; ++y) {
        const unsigned char* in =
            cmyk.data() + static_cast<std::size_t>(y) * 4 * static_cast<std::size_t>(width);
        uchar* out = picture.scanLine(y);
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = scale(in[0], in[3]);
            out[1] = scale(in[1], in[3]);
            out[2] = scale(in[2], in[3]);
        }
    }
    return picture;
}

} // namespace

BannerScale bannerDecodeScale(QSize image, QSize panel) {
    // Never smaller than the panel in either direction, unless the picture already is.
    const int needWidth = std::min(image.width(), panel.width());
    const int needHeight = std::min(image.height(), panel.height());
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    BannerScale best{1, 1};
    for (int i = 0; factors != nullptr && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom) {
            continue; // the decoder can enlarge too; that is the label's work
        }
        const bool covers =
            TJSCALED(image.width(), f) >= needWidth && TJSCALED(image.height(), f) >= needHeight;
        if (covers && f.num * best.denominator < best.numerator * f.denom) {
            best = {f.num, f.denom};
        }
    }
    return best;
}

std::optional<QImage> decodeBannerPicture(std::string_view body, QSize panel) {
    if (body.empty() || body.size() > kBannerMaxBodyBytes || panel.isEmpty()) {
        return std::nullopt;
    }
    const Decompressor decompressor(tjInitDecompress());
    if (!decompressor) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    const auto size = static_cast<unsigned long>(body.size());

    Header header;
    int subsampling = 0;
    if (tjDecompressHeader3(decompressor.get(), bytes, size, &header.width, &header.height,
                            &subsampling, &header.colourspace) != 0) {
        return std::nullopt;
    }
    // Checked before anything is allocated for the pixels.
    if (header.width < 1 || header.height < 1 || header.width > kBannerMaxSide ||
        header.height > kBannerMaxSide) {
        return std::nullopt;
    }

    // The decoder shrinks by whole DCT factors as it goes, so a large picture never
    // exists at full size here; the last step to the panel's size is Qt's.
    const BannerScale scale = bannerDecodeScale({header.width, header.height}, panel);
    const tjscalingfactor factor{scale.numerator, scale.denominator};
    const int width = TJSCALED(header.width, factor);
    const int height = TJSCALED(header.height, factor);

    QImage picture;
    if (header.colourspace == TJCS_CMYK || header.colourspace == TJCS_YCCK) {
        // These decode to CMYK only; the conversion to RGB is ours.
        std::vector<unsigned char> cmyk(static_cast<std::size_t>(width) *
                                        static_cast<std::size_t>(height) * 4);
        if (tjDecompress2(decompressor.get(), bytes, size, cmyk.data(), width, width * 4, height,
                          TJPF_CMYK, kDecodeFlags) != 0) {
            return std::nullopt;
        }
        picture = rgbFromInvertedCmyk(cmyk, width, height);
    } else {
        picture = QImage(width, height, QImage::Format_RGB888);
        // Qt pads each row to four bytes; the decoder must write at that pitch.
        if (!picture.isNull() && tjDecompress2(decompressor.get(), bytes, size, picture.bits(),
                                               width, static_cast<int>(picture.bytesPerLine()),
                                               height, TJPF_RGB, kDecodeFlags) != 0) {
            return std::nullopt;
        }
    }
    if (picture.isNull()) {
        return std::nullopt;
    }
    const QSize kept = picture.size().boundedTo(panel);
    if (kept != picture.size()) {
        picture = picture.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

} // namespace vantrel
