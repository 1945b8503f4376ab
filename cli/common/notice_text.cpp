#include "cli/common/notice_text.h"

#include "message/notices.h"
#include "platform/user_text.h"

#include <array>
#include <utility>

namespace vantrel::cli {

namespace {

struct Notice {
    std::string_view window; // the window's text
    const char* english;     // its source here; the catalogue gives the window's text back
};

// Listed for lupdate as literals; the catalogue's Chinese for each must stay the window's
// text exactly (the language test holds them together).
constexpr std::array<Notice, 16> kNotices{{
    {notices::kKeywordMissing,
     QT_TRANSLATE_NOOP("Notices", "the keyword is empty; nothing was sent: give a keyword")},
    {notices::kMenuEventMissing,
     QT_TRANSLATE_NOOP("Notices", "the menu event is empty; nothing was sent: give a menu event")},
    {notices::kLocationMissing,
     QT_TRANSLATE_NOOP("Notices", "the location is empty: give a location")},
    {notices::kEmptyReply, QT_TRANSLATE_NOOP("Notices", "sent, but the reply is empty")},
    {notices::kServerError, QT_TRANSLATE_NOOP("Notices", "the server answered with an error")},
    {notices::kTransportUnknown, QT_TRANSLATE_NOOP("Notices", "not sent: unknown error")},
    {notices::kTransportUnsupportedScheme,
     QT_TRANSLATE_NOOP("Notices", "not sent: only server addresses starting with http:// are "
                                  "supported (not https)")},
    {notices::kTransportBadAddress,
     QT_TRANSLATE_NOOP("Notices", "not sent: the server address is wrong (a control character, "
                                  "or a host name or port that cannot be read)")},
    {notices::kTransportNameLookup,
     QT_TRANSLATE_NOOP("Notices", "not sent: the server was not found (its name does not "
                                  "resolve)")},
    {notices::kTransportConnectionRefused,
     QT_TRANSLATE_NOOP("Notices", "not sent: cannot connect to the server (connection "
                                  "refused)")},
    {notices::kTransportConnectFailed,
     QT_TRANSLATE_NOOP("Notices", "not sent: cannot connect to the server")},
    {notices::kTransportTimeout,
     QT_TRANSLATE_NOOP("Notices", "failed: the server did not answer in time")},
    {notices::kTransportConnectionClosed,
     QT_TRANSLATE_NOOP("Notices", "failed: the server closed the connection without a reply")},
    {notices::kTransportReplyTooLarge,
     QT_TRANSLATE_NOOP("Notices", "failed: the server's reply is too large")},
    {notices::kTransportIo,
     QT_TRANSLATE_NOOP("Notices", "failed: an error while talking to the server")},
    {notices::kTransportTls,
     QT_TRANSLATE_NOOP("Notices", "failed: the HTTPS connection failed (an untrusted "
                                  "certificate, a host name that does not match, or a failed "
                                  "handshake)")},
}};

} // namespace

std::string noticeText(std::string_view notice) {
    for (const auto& [window, english] : kNotices) {
        if (notice.starts_with(window)) {
            return translated("Notices", english)() + std::string(notice.substr(window.size()));
        }
    }
    return std::string(notice);
}

} // namespace vantrel::cli
