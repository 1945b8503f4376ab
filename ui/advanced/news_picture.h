#pragma once
// A news card's picture: whatever the server points PicUrl at, JPEG, PNG, GIF or WebP,
// fetched away from the window's thread under the banner's size and time guards plus a
// limit on the name lookup, which the HTTP client itself cannot cut short.

#include "net/http_client.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ui {

// The card's picture area; nothing larger is kept.
inline constexpr QSize kNewsPicturePanel{280, 140};

// A hostile host must not keep a card waiting long: a lookup that hangs is given up.
inline constexpr std::chrono::milliseconds kPictureLookupLimit{3'000};

// The picture of a whole JPEG, PNG, GIF (its first frame) or WebP file within the
// banner's limits, no larger than `panel`; nothing for anything else.
std::optional<QImage> decodeNewsPicture(std::string_view body, QSize panel = kNewsPicturePanel);

struct PictureResult {
    std::optional<QImage> image;
    QString problem; // why there is no picture, in the window's words
};

// Fetches `address` on a thread of its own and hands the result to `done` on the thread
// of `receiver`, unless the receiver has gone by then.
void fetchNewsPicture(const std::string& address, const net::TlsSettings& tls, QObject* receiver,
                      std::function<void(PictureResult)> done);

} // namespace vantrel::ui
