#include "platform/push_catalogue.h"

#include <span>

namespace vantrel::platform {

namespace {

// Element tables as the platform's documentation shows each push (接收普通消息,
// 接收事件推送, 自定义菜单事件推送, and for notices 模板消息 事件推送, 群发接口 事件推送群发结果,
// 订阅通知 事件推送, 客服消息 会话状态通知事件). Only what follows MsgType, or Event for
// events, is listed per type; the head and, for messages, the trailing MsgId, MsgDataId and
// Idx are the same for all.

constexpr TextForm C = TextForm::Cdata;
constexpr TextForm B = TextForm::Bare;

constexpr PushElement kText[] = {
    {"Content", C, "hello", "content"},
};
constexpr PushElement kImage[] = {
    {"PicUrl", C, "http://mmbiz.qpic.cn/mmbiz_jpg/0/0", "pic-url"},
    {"MediaId", C, "", "media-id", Fill::MediaId},
};
// 接收普通消息, 语音消息: MediaId16K follows Format in the sample.
constexpr PushElement kVoice[] = {
    {"MediaId", C, "", "media-id", Fill::MediaId},
    {"Format", C, "amr", "format"},
    {"MediaId16K", C, "", "media-id-16k", Fill::MediaId},
};
// Only sent by accounts that turned speech recognition on; real pushes put it after MsgId,
// where the speech-recognition sample's order puts it before.
constexpr PushElement kVoiceAfterMsgId[] = {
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

// The documentation's subscribe sample shows an empty EventKey, and real pushes carry it on
// unsubscribe too: a server reading it unguarded works in production.
constexpr PushElement kSubscribe[] = {
    {"EventKey", C, "", "event-key"},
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
// pic_sysphoto, pic_photo_or_album and pic_weixin: Count pictures, one item each.
constexpr PushElement kPictures[] = {
    {"EventKey", C, "6", "event-key"},
    {"SendPicsInfo/Count", B, "1", "count"},
    {"SendPicsInfo/PicList/item/PicMd5Sum", C, "1b5f7c23b5bf75682a53e7b6d163e185", "pic-md5",
     Fill::Default, false, "SendPicsInfo/Count"},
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

// 自定义菜单事件推送, 点击菜单跳转小程序的事件推送: EventKey is the mini program's page.
// The sample's MenuId is a placeholder ("MENUID"); real ones are numbers, as VIEW's.
constexpr PushElement kViewMiniProgram[] = {
    {"EventKey", C, "pages/index/index", "event-key"},
    {"MenuId", B, "410418124", "menu-id"},
};
// 模板消息, 事件推送: Status is "success", "failed:user block" or "failed: system failed".
constexpr PushElement kTemplateSendJobFinish[] = {
    {"MsgID", B, "200163836", "msg-id"},
    {"Status", C, "success", "status"},
};
// 群发接口, 事件推送群发结果, with the first of the sample's two copyright-check items.
constexpr PushElement kMassSendJobFinish[] = {
    {"MsgID", B, "1000001625", "msg-id"},
    {"Status", C, "err(30003)", "status"},
    {"TotalCount", B, "0", "total-count"},
    {"FilterCount", B, "0", "filter-count"},
    {"SentCount", B, "0", "sent-count"},
    {"ErrorCount", B, "0", "error-count"},
    {"CopyrightCheckResult/Count", B, "1", "copyright-count"},
    {"CopyrightCheckResult/ResultList/item/ArticleIdx", B, "1", "article-idx"},
    {"CopyrightCheckResult/ResultList/item/UserDeclareState", B, "0", "user-declare-state"},
    {"CopyrightCheckResult/ResultList/item/AuditState", B, "2", "audit-state"},
    {"CopyrightCheckResult/ResultList/item/OriginalArticleUrl", C, "Url_1", "original-article-url"},
    {"CopyrightCheckResult/ResultList/item/OriginalArticleType", B, "1", "original-article-type"},
    {"CopyrightCheckResult/ResultList/item/CanReprint", B, "1", "can-reprint"},
    {"CopyrightCheckResult/ResultList/item/NeedReplaceContent", B, "1", "need-replace-content"},
    {"CopyrightCheckResult/ResultList/item/NeedShowReprintSource", B, "1",
     "need-show-reprint-source"},
    {"CopyrightCheckResult/CheckState", B, "2", "check-state"},
};
// 订阅通知的事件推送, each with the first List of its sample.
constexpr PushElement kSubscribeMsgPopup[] = {
    {"SubscribeMsgPopupEvent/List/TemplateId", C, "VRR0UEO9VJOLs0MHlU0OilqX6MVFDwH3_3gz3Oc0NIc",
     "template-id"},
    {"SubscribeMsgPopupEvent/List/SubscribeStatusString", C, "accept", "subscribe-status"},
    {"SubscribeMsgPopupEvent/List/PopupScene", B, "2", "popup-scene"},
};
// The sample wraps this List in SubscribeMsgPopupEvent too, which the platform's community
// reports as a copying slip; the wrapper is named for the event, as the other two are.
constexpr PushElement kSubscribeMsgChange[] = {
    {"SubscribeMsgChangeEvent/List/TemplateId", C, "VRR0UEO9VJOLs0MHlU0OilqX6MVFDwH3_3gz3Oc0NIc",
     "template-id"},
    {"SubscribeMsgChangeEvent/List/SubscribeStatusString", C, "reject", "subscribe-status"},
};
constexpr PushElement kSubscribeMsgSent[] = {
    {"SubscribeMsgSentEvent/List/TemplateId", C, "VRR0UEO9VJOLs0MHlU0OilqX6MVFDwH3_3gz3Oc0NIc",
     "template-id"},
    {"SubscribeMsgSentEvent/List/MsgID", B, "1700827132819554304", "msg-id"},
    {"SubscribeMsgSentEvent/List/ErrorCode", B, "0", "error-code"},
    {"SubscribeMsgSentEvent/List/ErrorStatus", C, "success", "error-status"},
};
// 客服消息, 会话状态通知事件.
constexpr PushElement kKfSession[] = {
    {"KfAccount", C, "test1@test", "kf-account"},
};
constexpr PushElement kKfSwitchSession[] = {
    {"FromKfAccount", C, "test1@test", "from-kf-account"},
    {"ToKfAccount", C, "test2@test", "to-kf-account"},
};

struct TypeRow {
    std::string_view id;
    PushGroup group;
    std::string_view title;
    std::string_view msgType;
    std::string_view event; // empty for messages
    std::span<const PushElement> own;
    std::span<const PushElement> afterMsgId = {}; // messages only
};

const TypeRow kTypes[] = {
    {"text", PushGroup::Message, "文本消息", "text", "", kText},
    {"image", PushGroup::Message, "图片消息", "image", "", kImage},
    {"voice", PushGroup::Message, "语音消息", "voice", "", kVoice, kVoiceAfterMsgId},
    {"video", PushGroup::Message, "视频消息", "video", "", kVideo},
    {"shortvideo", PushGroup::Message, "小视频消息", "shortvideo", "", kVideo},
    {"location", PushGroup::Message, "地理位置消息", "location", "", kLocation},
    {"link", PushGroup::Message, "链接消息", "link", "", kLink},
    {"subscribe", PushGroup::Event, "关注", "event", "subscribe", kSubscribe},
    {"subscribe_qr", PushGroup::Event, "扫描带参数二维码关注", "event", "subscribe", kSubscribeQr},
    {"unsubscribe", PushGroup::Event, "取消关注", "event", "unsubscribe", kSubscribe},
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
    {"view_miniprogram", PushGroup::MenuEvent, "点击菜单跳转小程序", "event", "view_miniprogram",
     kViewMiniProgram},
    {"templatesendjobfinish", PushGroup::Notice, "模板消息发送结果", "event",
     "TEMPLATESENDJOBFINISH", kTemplateSendJobFinish},
    {"masssendjobfinish", PushGroup::Notice, "群发结果", "event", "MASSSENDJOBFINISH",
     kMassSendJobFinish},
    {"subscribe_msg_popup_event", PushGroup::Notice, "用户操作订阅通知弹窗", "event",
     "subscribe_msg_popup_event", kSubscribeMsgPopup},
    {"subscribe_msg_change_event", PushGroup::Notice, "用户管理订阅通知", "event",
     "subscribe_msg_change_event", kSubscribeMsgChange},
    {"subscribe_msg_sent_event", PushGroup::Notice, "发送订阅通知", "event",
     "subscribe_msg_sent_event", kSubscribeMsgSent},
    {"kf_create_session", PushGroup::Notice, "接入会话", "event", "kf_create_session", kKfSession},
    {"kf_close_session", PushGroup::Notice, "关闭会话", "event", "kf_close_session", kKfSession},
    {"kf_switch_session", PushGroup::Notice, "转接会话", "event", "kf_switch_session",
     kKfSwitchSession},
};

std::vector<PushType> buildCatalogue() {
    std::vector<PushType> catalogue;
    for (const auto& row : kTypes) {
        PushType type{row.id, row.group, row.title, row.msgType, row.event, {}};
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
            type.elements.insert(type.elements.end(), row.afterMsgId.begin(), row.afterMsgId.end());
            // Only on a message that came from an article: which one, and which of its
            // articles (from 1).
            type.elements.push_back({"MsgDataId", B, "", "msg-data-id", Fill::Default, true});
            type.elements.push_back({"Idx", B, "", "idx", Fill::Default, true});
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
    case PushGroup::Notice:
        return "通知";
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
        if (element.name() == name || element.path == name || element.option == name) {
            return &element;
        }
    }
    return nullptr;
}

} // namespace vantrel::platform
