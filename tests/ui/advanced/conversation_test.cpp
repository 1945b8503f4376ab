// What belongs in which follower's chat and in what order, from the window's pushes and
// the local API's call log as they arrive (not always in time order), without widgets.

#include "ui/advanced/conversation.h"

#include "platform/push_catalogue.h"
#include "platform/value_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::ui {
namespace {

using Kind = ChatLine::Kind;
using platform::api::CallRecord;

platform::ComposedPush push(const std::string& type, const std::string& from,
                            std::vector<std::pair<std::string, std::string>> fields = {}) {
    platform::PushDraft draft(*platform::findPushType(type));
    EXPECT_FALSE(draft.set("ToUserName", "gh_account"));
    EXPECT_FALSE(draft.set("FromUserName", from));
    for (const auto& [name, value] : fields) {
        EXPECT_FALSE(draft.set(name, value)) << name;
    }
    platform::ValueSource values;
    return draft.compose(values);
}

CallRecord call(std::int64_t atMs, const std::string& path, const std::string& request,
                int errcode = 0, const std::string& reply = R"({"errcode":0,"errmsg":"ok"})") {
    CallRecord record;
    record.atMs = atMs;
    record.method = "POST";
    record.path = path;
    record.request = request;
    record.errcode = errcode;
    record.reply = reply;
    return record;
}

CallRecord customText(std::int64_t atMs, const std::string& to, const std::string& text,
                      int errcode = 0) {
    return call(atMs, "/cgi-bin/message/custom/send",
                R"({"touser":")" + to + R"(","msgtype":"text","text":{"content":")" + text +
                    R"("}})",
                errcode);
}

struct Pushed {
    std::uint64_t exchange;
    std::int64_t atMs;
    platform::ComposedPush push;
};
struct Scanned {
    std::string openid;
    std::int64_t atMs;
};
using Event = std::variant<Pushed, Scanned, CallRecord>;

struct Expected {
    Kind kind;
    std::string text; // summary of a push, text (or title) of a message
    std::optional<std::int64_t> afterPushMs;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    std::string follower;
    std::vector<Expected> chat;
};

// The platform's SCAN push as its delivery is logged, CreateTime 9 s.
constexpr const char* kScanPush =
    "<xml><ToUserName><![CDATA[gh]]></ToUserName><FromUserName><![CDATA[oA]]>"
    "</FromUserName><CreateTime>9</CreateTime><MsgType><![CDATA[event]]></MsgType>"
    "<Event><![CDATA[SCAN]]></Event><EventKey><![CDATA[7]]></EventKey></xml>";

TEST(Conversation, LinesGoToTheirFollowerInTimeOrderWithTheirDelay) {
    const auto click = push("click", "oA", {{"EventKey", "V1001_TODAY"}});
    const std::vector<Case> cases{
        {"a custom message after the push that caused it",
         {Pushed{1, 1000, push("text", "oA", {{"Content", "hi"}})},
          customText(2200, "oA", "answer")},
         "oA",
         {{Kind::Push, "hi", {}}, {Kind::Custom, "answer", 1200}}},
        {"the custom message logged before the window recorded its push",
         {customText(2200, "oA", "answer"), Pushed{1, 1000, click}},
         "oA",
         {{Kind::Push, "[点击菜单拉取消息] V1001_TODAY", {}}, {Kind::Custom, "answer", 1200}}},
        {"each delay counts from the latest push before it",
         {Pushed{1, 1000, click}, customText(1500, "oA", "one"), Pushed{2, 3000, click},
          customText(3100, "oA", "two")},
         "oA",
         {{Kind::Push, "[点击菜单拉取消息] V1001_TODAY", {}},
          {Kind::Custom, "one", 500},
          {Kind::Push, "[点击菜单拉取消息] V1001_TODAY", {}},
          {Kind::Custom, "two", 100}}},
        {"another follower's lines stay in their chat",
         {Pushed{1, 1000, push("text", "oB", {{"Content", "b"}})}, customText(1100, "oB", "to b"),
          customText(1200, "oA", "to a")},
         "oA",
         {{Kind::Custom, "to a", std::nullopt}}},
        {"a refused custom message never reaches the follower",
         {Pushed{1, 1000, click}, customText(1100, "oA", "late", 45015)},
         "oA",
         {{Kind::Push, "[点击菜单拉取消息] V1001_TODAY", {}}}},
        {"a template message shows its values in their order",
         {Pushed{1, 1000, push("subscribe", "oA")},
          call(4000, "/cgi-bin/message/template/send",
               R"({"touser":"oA","template_id":"T1","data":{"remark":{"value":"thanks"},
                   "first":{"value":"paid"},"keyword1":{"value":"42"}}})")},
         "oA",
         {{Kind::Push, "[关注]", {}}, {Kind::Template, "paid\n42\nthanks", 3000}}},
        {"a QR code scanned in the window: its line at the scan, its push logged later",
         {Pushed{1, 9020, push("text", "oA", {{"Content", "qr"}})}, Scanned{"oA", 9050},
          customText(9200, "oA", "welcome back"), call(9500, "SCAN", kScanPush)},
         "oA",
         {{Kind::Push, "qr", {}},
          {Kind::Scan, "[已关注用户扫描带参数二维码] 7", {}},
          {Kind::Custom, "welcome back", 150}}},
        {"a scan nobody noted: at the push's CreateTime",
         {call(9500, "SCAN", kScanPush), customText(9200, "oA", "welcome back")},
         "oA",
         {{Kind::Scan, "[已关注用户扫描带参数二维码] 7", {}}, {Kind::Custom, "welcome back", 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Conversation conversation;
        for (const auto& event : c.events) {
            if (const auto* pushed = std::get_if<Pushed>(&event)) {
                conversation.addPush(pushed->exchange, pushed->atMs, pushed->push, {});
            } else if (const auto* scanned = std::get_if<Scanned>(&event)) {
                conversation.noteScan(scanned->openid, scanned->atMs);
            } else {
                auto record = std::get<CallRecord>(event);
                if (record.path == "SCAN") {
                    record.method = "PUSH";
                }
                conversation.addCall(record);
            }
        }
        const auto chat = conversation.chat(c.follower);
        ASSERT_EQ(chat.size(), c.chat.size());
        for (std::size_t i = 0; i < chat.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(chat[i].kind, c.chat[i].kind);
            const bool act = chat[i].kind == Kind::Push || chat[i].kind == Kind::Scan;
            EXPECT_EQ(act ? chat[i].summary : chat[i].text, c.chat[i].text);
            EXPECT_EQ(chat[i].afterPushMs, c.chat[i].afterPushMs);
        }
    }
}

TEST(Conversation, KeepsFollowersAndQrCodesAndReadsCustomMedia) {
    Conversation conversation;
    conversation.addPush(1, 1000, push("text", "oB", {{"Content", "x"}}), {});
    conversation.addCall(call(1100, "/cgi-bin/message/custom/send",
                              R"({"touser":"oA","msgtype":"image","image":{"media_id":"M1"}})"));
    conversation.addCall(
        call(1200, "/cgi-bin/qrcode/create",
             R"({"action_name":"QR_SCENE","action_info":{"scene":{"scene_id":42}}})", 0,
             R"({"ticket":"T42","url":"http://weixin.qq.com/q/x"})"));
    conversation.addCall(
        call(1300, "/cgi-bin/qrcode/create",
             R"({"action_name":"QR_LIMIT_STR_SCENE","action_info":{"scene":{"scene_str":"shop"}}})",
             0, R"({"ticket":"Tshop","url":"http://weixin.qq.com/q/y"})"));
    EXPECT_EQ(conversation.followers(), (std::vector<std::string>{"oB", "oA"}));
    const auto chat = conversation.chat("oA");
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].msgType, "image");
    EXPECT_EQ(chat[0].mediaId, "M1");
    ASSERT_EQ(conversation.qrCodes().size(), 2u);
    EXPECT_EQ(conversation.qrCodes()[0].ticket, "T42");
    EXPECT_EQ(conversation.qrCodes()[0].scene, "42");
    EXPECT_EQ(conversation.qrCodes()[1].scene, "shop");
}

} // namespace
} // namespace vantrel::ui
