#pragma once
// Every push the platform sends a server, one table per type, element by element in the
// order the platform writes them. The tables are what a form is generated from and what
// --field names are checked against; pushes are composed from them (push_draft.h).

#include <string_view>
#include <vector>

namespace vantrel::platform {

enum class PushGroup {
    Message,   // 消息: what a follower sends
    Event,     // 事件: subscribing, scanning a QR code, reporting a location
    MenuEvent, // 菜单事件: the account's custom menu
    Notice,    // 通知: results of the account's own sends, subscriptions, customer service
};

std::string_view groupTitle(PushGroup group); // "消息", "事件", "菜单事件", "通知" (UTF-8)

enum class TextForm {
    Cdata, // <Name><![CDATA[value]]></Name>
    Bare,  // <Name>value</Name>: numbers
};

// Where a value comes from when nobody sets it.
enum class Fill {
    Default,    // the table's default value
    CreateTime, // the push time, Unix seconds
    MsgId,      // a fresh 64-bit id
    MediaId,    // a fresh random media id
};

struct PushElement {
    // Element name, or its path inside nested elements: "ScanCodeInfo/ScanType".
    std::string_view path;
    TextForm form = TextForm::Cdata;
    std::string_view defaultValue; // UTF-8; used when `fill` is Default
    std::string_view option;       // friendly name for --field and forms: "content"
    Fill fill = Fill::Default;
    bool optional = false; // left out unless given a value (voice's Recognition)
    // The path of the element that says how many times this one's innermost container
    // repeats (a picture menu event's Count of PicList items); empty for one.
    std::string_view countedBy = {};

    std::string_view name() const; // the last part of the path
};

struct PushType {
    std::string_view id; // "text", "subscribe_qr", "scancode_push": lower case, unique
    PushGroup group;
    std::string_view title;            // UTF-8, as the platform's documentation names it
    std::string_view msgType;          // "text", "event", ...
    std::string_view event;            // the Event value; empty for messages
    std::vector<PushElement> elements; // all of them, ToUserName first
};

// Messages, then events, menu events and notices.
const std::vector<PushType>& pushCatalogue();

// By id, exactly as the catalogue spells it; nullptr when there is none. Ids are not the
// Event values: "location" is the message, "location_report" the LOCATION event.
const PushType* findPushType(std::string_view id);

// The element named `name` (element name or whole path, exact) or offering option
// `name`; nullptr when the type has none.
const PushElement* findElement(const PushType& type, std::string_view name);

} // namespace vantrel::platform
