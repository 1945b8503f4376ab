#pragma once
// The banner image: a JPEG file from the maker's web server, decoded into a picture
// the window can show. Nothing here reports: a body that cannot be shown safely and
// whole yields no picture, and the window keeps what it had.

#include <QImage>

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

// The picture of a whole, undamaged JPEG file within the limits above; nothing for an
// empty body, anything that is not a JPEG, a truncated or damaged one, or one over them.
std::optional<QImage> decodeBannerPicture(std::string_view body);

// GETs `address` through the window's shared client (with whatever request values it
// holds) and decodes the reply body. Nothing unless the server answered 2xx.
std::optional<QImage> fetchBannerPicture(net::HttpClient& client, const std::string& address);

} // namespace vantrel
