#pragma once
// A follower's conversation with the account as the follower's phone shows it, without
// widgets: the pushes the follower "sent" (the window's, and a QR code scanned through the
// local API), each with the passive reply it got, and what the server sent later through
// the API (customer-service and template messages), each with its time after the push
// that caused it. Fed by the window's exchanges and the local API's call log, in whatever
// order they arrive; read back per follower in the order the follower saw them.

#include "platform/api/api_state.h"
#include "platform/push_draft.h"
#include "platform/reply_content.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::ui {

struct ChatLine {
    enum class Kind {
        Push,     // the follower's act, with the passive reply it got
        Scan,     // a QR code the follower scanned: the platform's push, reply unseen
        Custom,   // message/custom/send
        Template, // message/template/send
    };
    Kind kind = Kind::Push;
    std::int64_t atMs = 0; // Unix milliseconds
    // Push, Scan: what the follower did, as a chat line ("hello", "[点击菜单拉取消息] K1").
    std::string summary;
    std::uint64_t exchange = 0;   // Push: the window's exchange it came from
    platform::ReplyContent reply; // Push: the passive reply
    // Custom, Template: msgtype ("text", "image", "news", ...; "template") and what it shows.
    std::string msgType;
    std::string text; // text content; a template's values, one a line
    std::string mediaId;
    std::string title;
    std::string description;
    std::string url;
    std::string picUrl;
    // Custom, Template: the time since the follower's last push before it, if any.
    std::optional<std::int64_t> afterPushMs;
};

struct QrCode {
    std::string ticket;
    std::string scene; // scene_id or scene_str
};

class Conversation {
public:
    // Lines kept, the oldest going first: a long session's chat stays bounded.
    static constexpr std::size_t kMaxLines = 2000;

    // A push the window delivered and the passive reply it got, at the time it went.
    void addPush(std::uint64_t exchange, std::int64_t atMs, const platform::ComposedPush& push,
                 const platform::ReplyContent& reply);
    // One line of the local API's call log. Answered custom and template messages join
    // their follower's chat, a scanned QR code's push its follower's, and the QR codes made
    // are kept for scanning; anything else is no part of a chat. True when it changed what
    // is shown.
    bool addCall(const platform::api::CallRecord& call);
    // The follower scans a QR code now; the platform's push, logged once delivered, gets
    // this time.
    void noteScan(const std::string& openid, std::int64_t atMs);
    void clear();

    // Everyone with a line, in the order they first appeared.
    const std::vector<std::string>& followers() const { return followers_; }
    // `openid`'s lines in time order (ties in arrival order), active messages with their
    // time after the push before them.
    std::vector<ChatLine> chat(const std::string& openid) const;
    const std::vector<QrCode>& qrCodes() const { return qrCodes_; }

private:
    void add(const std::string& openid, ChatLine line);

    std::vector<std::string> followers_;
    std::vector<std::pair<std::string, ChatLine>> lines_; // by follower, in arrival order
    std::vector<QrCode> qrCodes_;
    std::vector<std::pair<std::string, std::int64_t>> scans_; // noted, push not yet logged
};

// What the follower did, as their side of the chat shows it: a text's content, otherwise
// the push type's title in brackets and its EventKey (or a location's label).
std::string pushSummary(const platform::ComposedPush& push);

} // namespace vantrel::ui
