#include "message/composer.h"

#include "message/message_type.h"
#include "message/system_text.h"
#include "message/xml_text.h"

#include <string_view>

namespace vantrel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The label goes out in the system code page like the field texts around it, so a
// message never mixes two encodings.
const std::string& locationLabelLine() {
    static const std::string line = "<Label><![CDATA[" + systemFromUtf8("位置信息") + "]]></Label>";
    return line;
}

class MessageText {
public:
    MessageText() { text_.reserve(512); }

    void line(std::string_view fixed) {
        text_.append(fixed);
        text_.append(kLineEnd);
    }
    void element(std::string_view before, std::string_view value, std::string_view after) {
        text_.append(before);
        text_.append(value);
        text_.append(after);
        text_.append(kLineEnd);
    }
    std::string finish() {
        text_.append("</xml>");
        return std::move(text_);
    }

private:
    std::string text_;
};

} // namespace

std::string composePushMessage(int messageType, const ComposerFields& fields,
                               PushValueGenerator& values) {
    MessageText message;
    message.line("<xml>");
    message.element("<ToUserName><![CDATA[", xml::cdataContent(fields.toUserName),
                    "]]></ToUserName>");
    message.element("<FromUserName><![CDATA[", xml::cdataContent(fields.fromUserName),
                    "]]></FromUserName>");
    message.element("<CreateTime>", values.createTime(), "</CreateTime>");

    switch (messageType) {
    case kTextMessage:
        message.line("<MsgType><![CDATA[text]]></MsgType>");
        message.element("<Content><![CDATA[", xml::cdataContent(fields.content), "]]></Content>");
        message.element("<MsgId>", values.msgId(), "</MsgId>");
        break;
    case kMenuClickEvent:
        message.line("<MsgType><![CDATA[event]]></MsgType>");
        message.line("<Event><![CDATA[CLICK]]></Event>");
        message.element("<EventKey><![CDATA[", xml::cdataContent(fields.content), "]]></EventKey>");
        break;
    case kSubscribeEvent:
        message.line("<MsgType><![CDATA[event]]></MsgType>");
        message.line("<Event><![CDATA[subscribe]]></Event>");
        break;
    case kUnsubscribeEvent:
        message.line("<MsgType><![CDATA[event]]></MsgType>");
        message.line("<Event><![CDATA[unsubscribe]]></Event>");
        break;
    case kImageMessage:
        message.line("<MsgType><![CDATA[image]]></MsgType>");
        message.element("<PicUrl><![CDATA[", xml::cdataContent(fields.content), "]]></PicUrl>");
        message.element("<MediaId><![CDATA[", values.mediaId(), "]]></MediaId>");
        message.element("<MsgId>", values.msgId(), "</MsgId>");
        break;
    case kLocationMessage:
        message.line("<MsgType><![CDATA[location]]></MsgType>");
        message.element("<Location_X>", xml::escapedText(fields.locationX), "</Location_X>");
        message.element("<Location_Y>", xml::escapedText(fields.locationY), "</Location_Y>");
        message.line("<Scale>20</Scale>");
        message.line(locationLabelLine());
        message.element("<MsgId>", values.msgId(), "</MsgId>");
        break;
    default: // any other number composes the common part only
        break;
    }
    return message.finish();
}

} // namespace vantrel
