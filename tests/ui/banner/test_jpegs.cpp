#include "test_jpegs.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vantrel::testing {
namespace {

struct HandleDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

std::string compress(const std::vector<unsigned char>& pixels, int width, int height,
                     int pixelFormat, int subsampling) {
    const std::unique_ptr<void, HandleDeleter> compressor(tjInitCompress());
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (tjCompress2(compressor.get(), pixels.data(), width, 0, height, pixelFormat, &out, &outSize,
                    subsampling, 90, 0) != 0) {
        throw std::runtime_error(tjGetErrorStr2(compressor.get()));
    }
    std::string jpeg(reinterpret_cast<const char*>(out), outSize);
    tjFree(out);
    return jpeg;
}

std::size_t segmentLength(const std::string& jpeg, std::size_t marker) {
    return static_cast<std::size_t>(static_cast<unsigned char>(jpeg.at(marker + 2))) << 8 |
           static_cast<unsigned char>(jpeg.at(marker + 3));
}

// Offset of the first segment with `code` (0xFF code), walking the segments after SOI.
std::size_t findSegment(const std::string& jpeg, unsigned char code) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (static_cast<unsigned char>(jpeg[at]) != 0xFF) {
            throw std::runtime_error("not at a marker");
        }
        if (static_cast<unsigned char>(jpeg[at + 1]) == code) {
            return at;
        }
        at += 2 + segmentLength(jpeg, at);
    }
    throw std::runtime_error("segment not found");
}

void putBigEndian16(std::string& jpeg, std::size_t at, int value) {
    jpeg.at(at) = static_cast<char>((value >> 8) & 0xFF);
    jpeg.at(at + 1) = static_cast<char>(value & 0xFF);
}

class BitWriter {
public:
    void put(unsigned bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = static_cast<unsigned char>(static_cast<unsigned>(current_) << 1u |
                                                  ((bits >> static_cast<unsigned>(i)) & 1u));
            if (++filled_ == 8) {
                flush();
            }
        }
    }
    std::string finish() {
        while (filled_ != 0) {
            put(1, 1); // padding bits are ones
        }
        return std::move(out_);
    }

private:
    void flush() {
        out_.push_back(static_cast<char>(current_));
        if (current_ == 0xFF) {
            out_.push_back('\0'); // byte stuffing
        }
        current_ = 0;
        filled_ = 0;
    }
    std::string out_;
    unsigned char current_ = 0;
    int filled_ = 0;
};

} // namespace

std::string quadrantInkJpeg(int width, int height, InkSpace space) {
    // TurboJPEG writes YCCK only; the libjpeg interface of the same library writes both.
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            const bool top = y < height / 2;
            const Rgb c = top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
            // Inverted black is the brightest channel; each inverted ink scales up to it.
            const int black = std::max({c.r, c.g, c.b});
            const auto ink = [black](int v) { return static_cast<unsigned char>(v * 255 / black); };
            pixels.insert(pixels.end(),
                          {ink(c.r), ink(c.g), ink(c.b), static_cast<unsigned char>(black)});
        }
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors); // a failure ends the test program, loudly
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, space == InkSpace::Cmyk ? JCS_CMYK : JCS_YCCK);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.next_scanline) *
                                           static_cast<std::size_t>(width) * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(out), outSize);
    jpeg_destroy_compress(&info);
    std::free(out);
    return jpeg;
}

std::string quadrantJpeg(int width, int height) {
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            const bool top = y < height / 2;
            const Rgb c = top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight);
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
        }
    }
    return compress(pixels, width, height, TJPF_RGB, TJSAMP_420);
}

std::string uniformGreyJpeg(int width, int height) {
    // Grey 128 is 0 after the level shift, so every block has only zero coefficients:
    // with the standard luminance tables the compressor uses, DC difference category 0
    // ("00") then end of block ("1010"). Four such blocks fill exactly three bytes.
    std::string jpeg =
        compress(std::vector<unsigned char>(32 * 8, 128), 32, 8, TJPF_GRAY, TJSAMP_GRAY);
    const ScanSpan scan = scanSpan(jpeg);
    if (jpeg.substr(scan.begin, scan.end - scan.begin) != "\x28\xA2\x8A") {
        throw std::runtime_error("compressor no longer codes a zero block as 00 1010");
    }
    const std::size_t frame = findSegment(jpeg, 0xC0);
    putBigEndian16(jpeg, frame + 5, height);
    putBigEndian16(jpeg, frame + 7, width);

    const auto blocks =
        static_cast<std::size_t>((width + 7) / 8) * static_cast<std::size_t>((height + 7) / 8);
    BitWriter bits;
    for (std::size_t i = 0; i < blocks; ++i) {
        bits.put(0b00, 2);
        bits.put(0b1010, 4);
    }
    return jpeg.substr(0, scan.begin) + bits.finish() + "\xFF\xD9";
}

ScanSpan scanSpan(const std::string& jpeg) {
    const std::size_t scanHeader = findSegment(jpeg, 0xDA);
    const std::size_t begin = scanHeader + 2 + segmentLength(jpeg, scanHeader);
    const std::size_t end = jpeg.rfind("\xFF\xD9");
    if (end == std::string::npos || end < begin) {
        throw std::runtime_error("no end of image after the scan");
    }
    return {begin, end};
}

} // namespace vantrel::testing
