#include "message/composer.h"

#include "message/message_type.h"
#include "message/system_text.h"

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
    MessageText xml;
    xml.line("<xml>");
    xml.element("<ToUserName><![CDATA[", fields.toUserName, "]]></ToUserName>");
    xml.element("<FromUserName><![CDATA[", fields.fromUserName, "]]></FromUserName>");
    xml.element("<CreateTime>", values.createTime(), "</CreateTime>");

    switch (messageType) {
    case kTextMessage:
        xml.line("<MsgType><![CDATA[text]]></MsgType>");
        xml.element("<Content><![CDATA[", fields.content, "]]></Content>");
        xml.element("<MsgId>", values.msgId(), "</MsgId>");
        break;
    case kMenuClickEvent:
        xml.line("<MsgType><![CDATA[event]]></MsgType>");
        xml.line("<Event><![CDATA[CLICK]]></Event>");
        xml.element("<EventKey><![CDATA[", fields.content, "]]></EventKey>");
        break;
    case kSubscribeEvent:
        xml.line("<MsgType><![CDATA[event]]></MsgType>");
        xml.line("<Event><![CDATA[subscribe]]></Event>");
        break;
    case kUnsubscribeEvent:
        xml.line("<MsgType><![CDATA[event]]></MsgType>");
        xml.line("<Event><![CDATA[unsubscribe]]></Event>");
        break;
    case kImageMessage:
        xml.line("<MsgType><![CDATA[image]]></MsgType>");
        xml.element("<PicUrl><![CDATA[", fields.content, "]]></PicUrl>");
        xml.element("<MediaId><![CDATA[", values.mediaId(), "]]></MediaId>");
        xml.element("<MsgId>", values.msgId(), "</MsgId>");
        break;
    case kLocationMessage:
        xml.line("<MsgType><![CDATA[location]]></MsgType>");
        xml.element("<Location_X>", fields.locationX, "</Location_X>");
        xml.element("<Location_Y>", fields.locationY, "</Location_Y>");
        xml.line("<Scale>20</Scale>");
        xml.line(locationLabelLine());
        xml.element("<MsgId>", values.msgId(), "</MsgId>");
        break;
    default: // any other number composes the common part only
        break;
    }
    return xml.finish();
}

} // namespace vantrel
