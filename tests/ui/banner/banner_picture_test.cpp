#include "ui/banner/banner_picture.h"

#include "test_jpegs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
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

// Each quadrant sampled away from the edges, where coding and scaling blur the colours.
::testing::AssertionResult hasQuadrants(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    for (const auto& [x, y, want] : {std::tuple{w / 4, h / 4, testing::kTopLeft},
                                     std::tuple{3 * w / 4, h / 4, testing::kTopRight},
                                     std::tuple{w / 4, 3 * h / 4, testing::kBottomLeft},
                                     std::tuple{3 * w / 4, 3 * h / 4, testing::kBottomRight}}) {
        if (auto result = closeTo(image, x, y, want); !result) {
            return result;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(BannerPicture, DecodesAWholeJpegWithItsSizeAndColours) {
    // An odd width makes Qt pad every row, and a tall image makes a wrong row pitch
    // shift the lower quadrants by whole quadrants.
    const std::optional<QImage> picture = decodeBannerPicture(testing::quadrantJpeg(61, 121));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), QSize(61, 121)); // smaller than the panel: kept as it is
    EXPECT_TRUE(hasQuadrants(*picture));
}

TEST(BannerPicture, InkFilesShowInTheirColours) {
    for (const auto space : {testing::InkSpace::Cmyk, testing::InkSpace::Ycck}) {
        SCOPED_TRACE(space == testing::InkSpace::Cmyk ? "CMYK" : "YCCK");
        const std::optional<QImage> picture =
            decodeBannerPicture(testing::quadrantInkJpeg(61, 121, space));
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), QSize(61, 121));
        EXPECT_TRUE(hasQuadrants(*picture));
    }
}

TEST(BannerPicture, ALargePictureIsKeptOnlyAtThePanelsSize) {
    const struct {
        const char* name;
        std::string jpeg;
        QSize panel;
        QSize kept;
    } cases[] = {
        {"both sides larger", testing::quadrantJpeg(1600, 800), {100, 50}, {100, 50}},
        {"only the width larger", testing::quadrantJpeg(1600, 40), {100, 50}, {100, 40}},
        {"the window's panel", testing::quadrantJpeg(2000, 2000), kBannerPanelSize,
         kBannerPanelSize},
        {"ink colours",
         testing::quadrantInkJpeg(1600, 800, testing::InkSpace::Ycck),
         {100, 50},
         {100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> picture = decodeBannerPicture(c.jpeg, c.panel);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), c.kept);
        EXPECT_TRUE(hasQuadrants(*picture));
    }
}

// The decoder's scale in eighths: the smallest that still covers the panel.
TEST(BannerPicture, DecodeScaleIsTheSmallestThatCoversThePanel) {
    const QSize panel = kBannerPanelSize; // 498 x 268
    const struct {
        QSize image;
        int eighths;
    } cases[] = {
        {{8000, 8000}, 1}, // 1000 x 1000
        {{4000, 2000}, 2}, // 1/8 would give a height of 250
        {{996, 536}, 4},   // exactly the panel at 1/2
        {{995, 535}, 4},   // 1/2 rounds up to 498 x 268
        {{990, 530}, 5},   // 1/2 falls short; 5/8 gives 619 x 332
        {{499, 269}, 8},   // 7/8 falls short
        {{64, 32}, 8},     // smaller than the panel: never enlarged
        {{8000, 100}, 8},  // the height is short already and must stay whole
        {{8000, 2144}, 1}, // 1000 x 268
    };
    for (const auto& c : cases) {
        const BannerScale scale = bannerDecodeScale(c.image, panel);
        EXPECT_EQ(scale.numerator * 8, c.eighths * scale.denominator)
            << c.image.width() << " x " << c.image.height() << ": " << scale.numerator << "/"
            << scale.denominator;
    }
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
        // A panel as large as the largest picture: nothing is scaled down.
        const std::optional<QImage> picture = decodeBannerPicture(
            testing::uniformGreyJpeg(c.width, c.height), QSize(kBannerMaxSide, kBannerMaxSide));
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
