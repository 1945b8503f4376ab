#include "platform/push_catalogue.h"

#include <span>

namespace vantrel::platform {

namespace {

// Element tables as the platform's documentation shows each push (接收普通消息,
// 接收事件推送, 自定义菜单事件推送). Only what follows MsgType, or Event for events, is
// listed per type; the head and, for messages, the trailing MsgId are the same for all.

constexpr TextForm C = TextForm::Cdata;
constexpr TextForm B = TextForm::Bare;

constexpr PushElement kText[] = {
    {"Content", C, "hello", "content"},
};
constexpr PushElement kImage[] = {
    {"PicUrl", C, "http://mmbiz.qpic.cn/mmbiz_jpg/0/0", "pic-url"},
    {"MediaId", C, "", "media-id", Fill::MediaId},
};
constexpr PushElement kVoice[] = {
    {"MediaId", C, "", "media-id", Fill::MediaId},
    {"Format", C, "amr", "format"},
    // Only sent by accounts that turned speech recognition on.
    {"Recognition", C, "", "recognition", Fill::Default, true},
};
// Video and short video carry the same two ids.
constexpr PushElement kVideo[] = {
    {"MediaId", C, "", "media-id", Fill::MediaId},
    {"ThumbMediaId", C, "", "thumb-media-id", Fill::MediaId},
};
constexpr PushElement kLocation[] = {
    {"Location_X", B, "23.134521", "x"},
    {"Location_Y", B, "113.358803", "y"},
    {"Scale", B, "20", "scale"},
    {"Label", C, "位置信息", "label"},
};
constexpr PushElement kLink[] = {
    {"Title", C, "公众平台官网链接", "title"},
    {"Description", C, "公众平台官网链接", "description"},
    {"Url", C, "https://mp.weixin.qq.com/", "url"},
};

constexpr PushElement kSubscribeQr[] = {
    {"EventKey", C, "qrscene_123123", "event-key"},
    {"Ticket", C, "TICKET", "ticket"},
};
constexpr PushElement kScan[] = {
    {"EventKey", C, "123123", "event-key"},
    {"Ticket", C, "TICKET", "ticket"},
};
constexpr PushElement kLocationReport[] = {
    {"Latitude", B, "23.137466", "latitude"},
    {"Longitude", B, "113.352425", "longitude"},
    {"Precision", B, "119.385040", "precision"},
};

constexpr PushElement kClick[] = {
    {"EventKey", C, "EVENTKEY", "event-key"},
};
constexpr PushElement kView[] = {
    {"EventKey", C, "https://www.qq.com/", "event-key"},
    {"MenuId", B, "410418124", "menu-id"},
};
// scancode_push and scancode_waitmsg.
constexpr PushElement kScanCode[] = {
    {"EventKey", C, "6", "event-key"},
    {"ScanCodeInfo/ScanType", C, "qrcode", "scan-type"},
    {"ScanCodeInfo/ScanResult", C, "1", "scan-result"},
};
// pic_sysphoto, pic_photo_or_album and pic_weixin: one picture.
constexpr PushElement kPictures[] = {
    {"EventKey", C, "6", "event-key"},
    {"SendPicsInfo/Count", B, "1", "count"},
    {"SendPicsInfo/PicList/item/PicMd5Sum", C, "1b5f7c23b5bf75682a53e7b6d163e185", "pic-md5"},
};
// Unlike the location message, every value here is CDATA.
constexpr PushElement kLocationSelect[] = {
    {"EventKey", C, "6", "event-key"},
    {"SendLocationInfo/Location_X", C, "23", "x"},
    {"SendLocationInfo/Location_Y", C, "113", "y"},
    {"SendLocationInfo/Scale", C, "15", "scale"},
    {"SendLocationInfo/Label", C, " 广州市海珠区客村艺苑路 106号", "label"},
    {"SendLocationInfo/Poiname", C, "", "poiname"},
};

struct TypeRow {
    std::string_view id;
    PushGroup group;
    std::string_view title;
    std::string_view msgType;
    std::string_view event; // empty for messages
    std::span<const PushElement> own;
};

const TypeRow kTypes[] = {
    {"text", PushGroup::Message, "文本消息", "text", "", kText},
    {"image", PushGroup::Message, "图片消息", "image", "", kImage},
    {"voice", PushGroup::Message, "语音消息", "voice", "", kVoice},
    {"video", PushGroup::Message, "视频消息", "video", "", kVideo},
    {"shortvideo", PushGroup::Message, "小视频消息", "shortvideo", "", kVideo},
    {"location", PushGroup::Message, "地理位置消息", "location", "", kLocation},
    {"link", PushGroup::Message, "链接消息", "link", "", kLink},
    {"subscribe", PushGroup::Event, "关注", "event", "subscribe", {}},
    {"subscribe_qr", PushGroup::Event, "扫描带参数二维码关注", "event", "subscribe", kSubscribeQr},
    {"unsubscribe", PushGroup::Event, "取消关注", "event", "unsubscribe", {}},
    {"scan", PushGroup::Event, "已关注用户扫描带参数二维码", "event", "SCAN", kScan},
    {"location_report", PushGroup::Event, "上报地理位置", "event", "LOCATION", kLocationReport},
    {"click", PushGroup::MenuEvent, "点击菜单拉取消息", "event", "CLICK", kClick},
    {"view", PushGroup::MenuEvent, "点击菜单跳转链接", "event", "VIEW", kView},
    {"scancode_push", PushGroup::MenuEvent, "扫码推事件", "event", "scancode_push", kScanCode},
    {"scancode_waitmsg", PushGroup::MenuEvent, "扫码推事件且弹出“消息接收中”提示框", "event",
     "scancode_waitmsg", kScanCode},
    {"pic_sysphoto", PushGroup::MenuEvent, "弹出系统拍照发图", "event", "pic_sysphoto", kPictures},
    {"pic_photo_or_album", PushGroup::MenuEvent, "弹出拍照或者相册发图", "event",
     "pic_photo_or_album", kPictures},
    {"pic_weixin", PushGroup::MenuEvent, "弹出微信相册发图器", "event", "pic_weixin", kPictures},
    {"location_select", PushGroup::MenuEvent, "弹出地理位置选择器", "event", "location_select",
     kLocationSelect},
};

std::vector<PushType> buildCatalogue() {
    std::vector<PushType> catalogue;
    for (const auto& row : kTypes) {
        PushType type{row.id, row.group, row.title, {}};
        type.elements = {
            {"ToUserName", C, "gh_0123456789ab", "to"},
            {"FromUserName", C, "oUpF8uMuAJO_M2pxb1Q9zNjWeS6o", "from"},
            {"CreateTime", B, "", "create-time", Fill::CreateTime},
            {"MsgType", C, row.msgType, "msg-type"},
        };
        if (!row.event.empty()) {
            type.elements.push_back({"Event", C, row.event, "event"});
        }
        type.elements.insert(type.elements.end(), row.own.begin(), row.own.end());
        if (row.group == PushGroup::Message) {
            type.elements.push_back({"MsgId", B, "", "msg-id", Fill::MsgId});
        }
        catalogue.push_back(std::move(type));
    }
    return catalogue;
}

} // namespace

std::string_view groupTitle(PushGroup group) {
    switch (group) {
    case PushGroup::Message:
        return "消息";
    case PushGroup::Event:
        return "事件";
    case PushGroup::MenuEvent:
        return "菜单事件";
    }
    return "";
}

std::string_view PushElement::name() const {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const std::vector<PushType>& pushCatalogue() {
    static const std::vector<PushType> catalogue = buildCatalogue();
    return catalogue;
}

const PushType* findPushType(std::string_view id) {
    for (const auto& type : pushCatalogue()) {
        if (type.id == id) {
            return &type;
        }
    }
    return nullptr;
}

const PushElement* findElement(const PushType& type, std::string_view name) {
    for (const auto& element : type.elements) {
        if (element.name() == name || element.option == name) {
            return &element;
        }
    }
    return nullptr;
}

} // namespace vantrel::platform
