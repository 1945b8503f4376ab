#pragma once
// Judges a server's answer as the platform judges a passive reply, and says in words
// what it would reject.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::platform {

// The platform drops the connection when no reply came within this, and pushes again.
inline constexpr std::chrono::milliseconds kReplyDeadline{5'000};

// What the platform pushed, as far as the rules for its reply depend on it.
enum class PushKind {
    Unknown, // the looser rule of the two applies
    Message, // a follower's message: text, image, voice, video, shortvideo, location, link
    Event,   // an event: subscribe, menu click, scan, ...
};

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

struct ReplyCheck {
    bool noReply = false; // an empty body or "success", in time: valid, nothing shown
    // Each one a reason the platform would reject the reply. Their number has a bound of
    // its own, and each quotes at most a short piece of the server's text, unescaped.
    std::vector<std::string> findings;
};

// `body` is the reply's bytes as received; texts are UTF-8. Reads the body as a stream
// and keeps only what the rules need, so memory stays a small multiple of the body and
// no entity is ever expanded, whatever the server sends.
ReplyCheck checkPassiveReply(const std::string& body, const ReplyExpectation& expected);

} // namespace vantrel::platform
