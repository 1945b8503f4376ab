#pragma once
// Any element of a reply by its path below the root ("MsgType", "Articles/item/Title"),
// for checks that name elements the platform's own rules do not read. The reply comes
// from a server nobody vouches for: it is read as a stream, a DOCTYPE (and so any entity
// declaration) stops the reading before anything is expanded, and what is kept has a
// bound however long the reply.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// Kept of each element's own text; a longer text is marked cut and equals nothing.
inline constexpr std::size_t kMaxElementTextBytes = 64 * 1024;
// Elements kept, in document order; the rest are counted, not kept.
inline constexpr std::size_t kMaxKeptElements = 4096;

struct ReplyElement {
    std::string path; // below the root, "/" between names
    std::string text; // UTF-8, the element's own character data, CDATA unwrapped
    bool cut = false; // the text ran past kMaxElementTextBytes
};

struct ReplyElements {
    std::optional<std::string> error; // why the reply is not readable XML; UTF-8
    std::string rootName;
    std::vector<ReplyElement> elements; // document order
    bool elementsDropped = false;       // more than kMaxKeptElements

    // Every element at `path`, in document order.
    std::vector<const ReplyElement*> at(std::string_view path) const;
    const ReplyElement* first(std::string_view path) const;
};

// `xml` is a reply as the platform judges it (decrypted when it was encrypted).
ReplyElements readReplyElements(std::string_view xml);

// An empty body or exactly "success": the platform shows the follower nothing.
bool isNoReply(std::string_view body);

} // namespace vantrel::platform
