#pragma once
// JPEG files made by the tests themselves with libjpeg-turbo's compressor, and the
// damage a web server might hand the banner decoder.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::testing {

struct Rgb {
    std::uint8_t r, g, b;
};

// Four solid quadrants: red top left, green top right, blue bottom left, white bottom
// right (left half is width / 2 pixels wide, top half height / 2 tall). 4:2:0 subsampled.
inline constexpr Rgb kTopLeft{220, 30, 30};
inline constexpr Rgb kTopRight{30, 200, 60};
inline constexpr Rgb kBottomLeft{30, 40, 210};
inline constexpr Rgb kBottomRight{250, 250, 250};
std::string quadrantJpeg(int width, int height);

// The same quadrants stored as CMYK, the way Adobe's applications store it (each value
// 255 minus the ink), in a plain CMYK file or a YCCK one (the CMYK transformed like
// YCbCr). Both carry the Adobe marker that names their transform.
enum class InkSpace { Cmyk, Ycck };
std::string quadrantInkJpeg(int width, int height, InkSpace space);

// A valid baseline greyscale JPEG of mid grey, of any declared size, without ever
// holding its pixels: the compressor makes a small one, its frame header gets the new
// size and its scan is rebuilt for that many blocks. Small on the wire however large.
std::string uniformGreyJpeg(int width, int height);

// Byte offsets of the entropy-coded data of the (single) scan: from just after the
// scan header to the end-of-image marker.
struct ScanSpan {
    std::size_t begin;
    std::size_t end;
};
ScanSpan scanSpan(const std::string& jpeg);

} // namespace vantrel::testing
