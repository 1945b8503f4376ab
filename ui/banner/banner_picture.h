#pragma once
// The banner image: a JPEG file from the maker's web server, decoded into a picture
// the window can show. Nothing here reports: a body that cannot be shown safely and
// whole yields no picture, and the window keeps what it had.

#include <QImage>
#include <QSize>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace vantrel {

// The body comes from a web server; these keep a hostile one from exhausting memory.
inline constexpr std::size_t kBannerMaxBodyBytes = 8u * 1024u * 1024u;
inline constexpr int kBannerMaxSide = 8192; // pixels, each of width and height

// Hovering over a label must not freeze the window for long when the site is down.
inline constexpr std::chrono::milliseconds kBannerConnectLimit{3'000};
inline constexpr std::chrono::milliseconds kBannerReplyLimit{3'000};
inline constexpr net::ExchangeLimits kBannerLimits{
    .connect = kBannerConnectLimit,
    .reply = kBannerReplyLimit,
    .errorBody = net::kDefaultLimits.errorBody,
    .maxBodyBytes = kBannerMaxBodyBytes,
};

// The panel the picture is stretched over, inside its bevel; nothing larger is kept.
inline constexpr QSize kBannerPanelSize{498, 268};

// A DCT scaling factor of the decoder, numerator / denominator (1/8 .. 1).
struct BannerScale {
    int numerator = 1;
    int denominator = 1;
};

// The smallest factor at which an `image` still covers `panel` in both directions (or,
// in a direction where the image is smaller than the panel, keeps its whole size).
BannerScale bannerDecodeScale(QSize image, QSize panel);

// The picture of a whole, undamaged JPEG file within the limits above, RGB whatever the
// file's colour space (YCbCr, grey, CMYK, YCCK), no larger than `panel` in either
// direction: a larger one is decoded at bannerDecodeScale and brought down to the panel.
// Nothing for an empty body, anything that is not a JPEG, a truncated or damaged one, or
// one over the limits.
std::optional<QImage> decodeBannerPicture(std::string_view body, QSize panel = kBannerPanelSize);

// GETs `address` through the window's shared client (with whatever request values it
// holds) and decodes the reply body for `panel`. Nothing unless the server answered 2xx.
std::optional<QImage> fetchBannerPicture(net::HttpClient& client, const std::string& address,
                                         QSize panel = kBannerPanelSize);

} // namespace vantrel
