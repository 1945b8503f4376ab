#include "platform/given_push.h"

#include "platform/reply_elements.h"

#include <charconv>

namespace vantrel::platform {

GivenPush readGivenPush(std::string body, const std::string& toUserName,
                        const std::string& fromUserName, std::int64_t nowSeconds) {
    // A push is read as carefully as a reply: the same bounded, entity-free reader.
    const auto elements = readReplyElements(body);
    const auto text = [&elements](std::string_view path) -> const std::string* {
        const auto* element = elements.error ? nullptr : elements.first(path);
        return element == nullptr || element->cut ? nullptr : &element->text;
    };
    GivenPush given;
    const auto* to = text("ToUserName");
    const auto* from = text("FromUserName");
    given.composed.toUserName = to != nullptr ? *to : toUserName;
    given.composed.fromUserName = from != nullptr ? *from : fromUserName;
    given.composed.seconds = nowSeconds;
    if (const auto* createTime = text("CreateTime")) {
        std::int64_t seconds = 0;
        const auto* end = createTime->data() + createTime->size();
        if (std::from_chars(createTime->data(), end, seconds).ptr == end && seconds > 0) {
            given.composed.seconds = seconds;
        }
    }
    if (const auto* msgType = text("MsgType")) {
        given.kind = pushKindOf(*msgType);
    }
    given.composed.xml = std::move(body);
    return given;
}

} // namespace vantrel::platform
