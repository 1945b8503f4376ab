#include "ui/banner_picture.h"

#include "test_jpegs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using testing::Rgb;

::testing::AssertionResult closeTo(const QImage& image, int x, int y, Rgb want) {
    const QRgb got = image.pixel(x, y);
    const int tolerance = 24; // lossy coding and chroma subsampling
    if (std::abs(qRed(got) - want.r) <= tolerance && std::abs(qGreen(got) - want.g) <= tolerance &&
        std::abs(qBlue(got) - want.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << qRed(got) << "," << qGreen(got) << ","
           << qBlue(got) << ", want about " << int{want.r} << "," << int{want.g} << ","
           << int{want.b};
}

TEST(BannerPicture, DecodesAWholeJpegWithItsSizeAndColours) {
    // An odd width makes Qt pad every row, and a tall image makes a wrong row pitch
    // shift the lower quadrants by whole quadrants.
    const std::optional<QImage> picture = decodeBannerPicture(testing::quadrantJpeg(61, 121));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), QSize(61, 121));
    EXPECT_TRUE(closeTo(*picture, 15, 30, testing::kTopLeft));
    EXPECT_TRUE(closeTo(*picture, 45, 30, testing::kTopRight));
    EXPECT_TRUE(closeTo(*picture, 15, 90, testing::kBottomLeft));
    EXPECT_TRUE(closeTo(*picture, 45, 90, testing::kBottomRight));
}

std::string withBytesAt(std::string jpeg, std::size_t at, const std::string& bytes) {
    return jpeg.replace(at, bytes.size(), bytes);
}

TEST(BannerPicture, RefusesWhatIsNotAWholeUndamagedJpeg) {
    const std::string good = testing::quadrantJpeg(61, 121);
    const testing::ScanSpan scan = testing::scanSpan(good);
    const std::size_t middle = scan.begin + (scan.end - scan.begin) / 2;
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty body", ""},
        {"HTML error page", "<html><body>Not here</body></html>"},
        {"PNG signature", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"start of image only", good.substr(0, 2)},
        {"headers without scan data", good.substr(0, scan.begin)},
        {"cut in the scan data", good.substr(0, middle)},
        {"cut just before the end marker", good.substr(0, scan.end)},
        {"stray marker early in the scan", withBytesAt(good, scan.begin + 8, "\xFF\xD3")},
        {"stray marker in the middle of the scan", withBytesAt(good, middle, "\xFF\xD3")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeBannerPicture(c.body).has_value()) << c.name;
    }
}

TEST(BannerPicture, RefusesDeclaredSizesBeyondTheLimitBeforeDecoding) {
    // Each file is valid and tiny on the wire; only its declared size differs.
    const struct {
        int width;
        int height;
        bool accepted;
    } cases[] = {
        {8192, 8, true}, {8, 8192, true}, {8193, 8, false}, {8, 8193, false}, {9000, 9000, false},
    };
    for (const auto& c : cases) {
        const std::optional<QImage> picture =
            decodeBannerPicture(testing::uniformGreyJpeg(c.width, c.height));
        EXPECT_EQ(picture.has_value(), c.accepted) << c.width << " x " << c.height;
        if (picture) {
            EXPECT_EQ(picture->size(), QSize(c.width, c.height));
            EXPECT_TRUE(closeTo(*picture, c.width / 2, c.height / 2, Rgb{128, 128, 128}));
        }
    }
}

TEST(BannerPicture, RefusesABodyOverTheByteLimit) {
    // Bytes after the end-of-image marker are ignored by the decoder, so only the
    // body limit can refuse these.
    std::string body = testing::quadrantJpeg(61, 121);
    body.resize(kBannerMaxBodyBytes, '\0');
    EXPECT_TRUE(decodeBannerPicture(body).has_value());
    body.push_back('\0');
    EXPECT_FALSE(decodeBannerPicture(body).has_value());
}

} // namespace
} // namespace vantrel
