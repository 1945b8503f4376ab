// Writes the banner tests' JPEG fixtures into a folder, as seeds for the decoder's
// fuzz target: a whole picture, its CMYK and YCCK forms, a large-but-small-on-the-wire
// one, and damaged ones.

#include "test_jpegs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    using namespace vantrel::testing;
    const std::string quadrants = quadrantJpeg(16, 12);
    write(folder / "quadrants.jpg", quadrants);
    write(folder / "grey-large.jpg", uniformGreyJpeg(4000, 3000));
    write(folder / "cmyk.jpg", quadrantInkJpeg(16, 12, InkSpace::Cmyk));
    write(folder / "ycck.jpg", quadrantInkJpeg(16, 12, InkSpace::Ycck));
    write(folder / "truncated.jpg", quadrants.substr(0, quadrants.size() / 2));
    std::string damaged = quadrants;
    const ScanSpan scan = scanSpan(damaged);
    damaged[scan.begin + (scan.end - scan.begin) / 2] ^= 0x5A;
    write(folder / "damaged-scan.jpg", damaged);
    return 0;
}
