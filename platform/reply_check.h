#pragma once
// Judges a server's answer as the platform judges a passive reply, and says in words
// what it would reject.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// The platform drops the connection when no reply came within this, and pushes again.
inline constexpr std::chrono::milliseconds kReplyDeadline{5'000};

// What the platform pushed, as far as the rules for its reply depend on it: how many
// articles of a news reply the follower sees.
enum class PushKind {
    Unknown, // the looser rule of the two applies
    Message, // one of the six messages answered with one article (pushKindOf)
    Event,   // anything else, short video and every event included: up to eight
};

// The kind of a push by its MsgType: "text", "image", "voice", "video", "link",
// "location" are Message, anything else Event.
PushKind pushKindOf(std::string_view msgType);

// The most articles of a news reply the follower is shown in answer to `push`.
int articleLimit(PushKind push);

struct ReplyExpectation {
    std::string followerOpenId; // the message's FromUserName: the reply goes back to it
    std::string accountId;      // the message's ToUserName: the reply comes from it
    std::int64_t nowSeconds = 0;
    PushKind push = PushKind::Unknown;
    // The reply's Content-Encoding header as received, when the caller has it.
    std::optional<std::string> contentEncoding = std::nullopt;
    // From sending the push to having read the whole reply, when measured.
    std::optional<std::chrono::microseconds> latency = std::nullopt;
};

enum class Severity {
    Error,   // the platform drops or mangles the reply: the follower does not get it
    Warning, // the platform takes it, but it is doubtful (CreateTime in milliseconds)
};

struct Finding {
    Severity severity = Severity::Error;
    std::string text; // UTF-8; quotes at most a short piece of the server's text, unescaped
};

struct ReplyCheck {
    bool noReply = false; // an empty body or "success", in time: valid, nothing shown
    // In the order the reply is read. Their number has a bound of its own.
    std::vector<Finding> findings;

    bool hasErrors() const;
    // Whether the reply fails the check: on an error, and with `strict` on a warning too.
    bool fails(bool strict) const;
};

// `body` is the reply's bytes as received; texts are UTF-8. Reads the body as a stream
// and keeps only what the rules need, so memory stays a small multiple of the body and
// no entity is ever expanded, whatever the server sends.
ReplyCheck checkPassiveReply(const std::string& body, const ReplyExpectation& expected);

} // namespace vantrel::platform
