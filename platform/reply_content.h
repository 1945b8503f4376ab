#pragma once
// What a passive reply shows the follower: its kind and the texts a chat draws, read
// from the reply XML (decrypted first, in the encrypted modes). Whether the platform
// would accept the reply at all is reply_check.h's business; this only reads.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

enum class ReplyKind {
    Nothing, // an empty body or "success": the follower sees nothing
    Text,
    Image,
    Voice,
    Video,
    Music,
    News,
    TransferCustomerService, // handed to the customer-service system, nothing shown
    Unknown,                 // XML with a MsgType the platform does not reply with
    NotXml,                  // not readable as a reply
};

struct ReplyArticle {
    std::string title; // UTF-8, as are all texts here
    std::string description;
    std::string picUrl;
    std::string url;
};

struct ReplyContent {
    ReplyKind kind = ReplyKind::Nothing;
    std::string msgType;
    std::string content;                // Text
    std::string mediaId;                // Image, Voice, Video
    std::string title;                  // Video, Music
    std::string description;            // Video, Music
    std::string musicUrl;               // Music
    std::string hqMusicUrl;             // Music
    std::string thumbMediaId;           // Music
    std::vector<ReplyArticle> articles; // News, in order, at most kMaxReadArticles
    std::string problem;                // NotXml: why
};

// More than the platform allows (8), so an over-long reply still draws what it sent up
// to this; the check says it is too many.
inline constexpr std::size_t kMaxReadArticles = 16;
// A text longer than this is cut (on a character boundary) for drawing.
inline constexpr std::size_t kMaxReadText = 64 * 1024;

// A DOCTYPE is refused before anything is read from it, as the platform refuses one.
ReplyContent readReplyContent(std::string_view xml);

} // namespace vantrel::platform
