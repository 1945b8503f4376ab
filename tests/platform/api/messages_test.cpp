#include "api_fixture.h"

#include "loopback_server.h"
#include "platform/message_crypt.h"
#include "platform/signature.h"

namespace vantrel::platform::api::test {
namespace {

using Messages = LocalApi;

std::string text(const std::string& openid, const std::string& content = "hello") {
    return R"({"touser":")" + openid + R"(","msgtype":"text","text":{"content":")" + content +
           R"("}})";
}

TEST_F(Messages, TheFortyEightHourWindowOpensWithAPushAndClosesAfterIt) {
    service_->putFollower({"oNever", "", "", true, 0, std::nullopt, 0});
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oUnknown"))), 40003);
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oNever"))), 45015);

    service_->notePush("oNever", "text", "");
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oNever"))), 0);
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/typing"),
                           R"({"touser":"oNever","command":"Typing"})")),
              0);
    advance(48 * 3600);
    token_.clear();
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oNever"))), 0);
    advance(1);
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oNever"))), 45015);
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/typing"),
                           R"({"touser":"oNever","command":"Typing"})")),
              45015);
}

TEST_F(Messages, OnlyPushesOfAFollowersOwnActOpenTheWindow) {
    struct Case {
        const char* msgType;
        const char* event;
        bool opens;
    };
    const Case cases[] = {{"image", "", true},
                          {"event", "subscribe", true},
                          {"event", "CLICK", true},
                          {"event", "scancode_push", true},
                          {"event", "VIEW", false},
                          {"event", "LOCATION", false},
                          {"event", "unsubscribe", false}};
    int n = 0;
    for (const auto& c : cases) {
        const auto openid = "oCase" + std::to_string(n++);
        service_->putFollower({openid, "", "", true, 0, std::nullopt, 0});
        service_->notePush(openid, c.msgType, c.event);
        EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text(openid))),
                  c.opens ? 0 : 45015)
            << c.msgType << ' ' << c.event;
    }
}

TEST_F(Messages, TwentyMessagesPerInteraction) {
    service_->notePush("oTalker", "text", "");
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oTalker"))), 0) << i;
    }
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oTalker"))), 45047);
    service_->notePush("oTalker", "text", "");
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oTalker"))), 0);
}

TEST_F(Messages, EachMessageTypeIsCheckedForWhatItNeeds) {
    service_->notePush("oA", "text", "");
    struct Case {
        std::string body;
        int errcode;
    };
    const Case cases[] = {
        {R"({"touser":"oA","msgtype":"sticker","sticker":{}})", 40008},
        {R"({"touser":"oA","msgtype":"text"})", 47001},
        {R"({"touser":"oA","msgtype":"text","text":{"content":""}})", 44004},
        {R"({"touser":"oA","msgtype":"image","image":{}})", 41006},
        {R"({"touser":"oA","msgtype":"image","image":{"media_id":"nope"}})", 40007},
        {R"({"touser":"oA","msgtype":"news","news":{"articles":[]}})", 44003},
        {R"({"touser":"oA","msgtype":"news","news":{"articles":[{"title":"a"},{"title":"b"}]}})",
         45008},
        {R"({"touser":"oA","msgtype":"news","news":{"articles":[{"title":"a","url":"http://a"}]}})",
         0},
        {R"({"touser":"oA","msgtype":"msgmenu","msgmenu":{"head_content":"h","list":[{"id":"1","content":"yes"}]}})",
         0},
        {R"({"touser":"oA","msgtype":"mpnews","mpnews":{"media_id":"permanent"}})", 0},
        {R"({"msgtype":"text","text":{"content":"x"}})", 40003},
        {R"(["not","an","object"])", 47001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), c.body)), c.errcode) << c.body;
    }
}

TEST_F(Messages, ATemplateMessageIsFollowedByTheJobFinishedPush) {
    testing::LoopbackServer developer([](testing::LoopbackConnection& connection) {
        connection.readRequest();
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nsuccess");
    });
    DeveloperServer server;
    server.url = developer.url("/wx");
    server.token = "AAAAA";
    server.accountId = "gh_0123456789ab";
    service_->setDeveloperServer(server);
    service_->putFollower({"oFan", "", "", true, 0, std::nullopt, 0});

    EXPECT_EQ(errcode(post(with("/cgi-bin/message/template/send"),
                           R"({"touser":"oStranger","template_id":"t"})")),
              40003);
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/template/send"), R"({"touser":"oFan"})")), 40037);
    const auto sent =
        post(with("/cgi-bin/message/template/send"),
             R"({"touser":"oFan","template_id":"ngqIpbwh8bUfcSsECmogfXcV14J0tQlEpBO27izEYtY",
                               "data":{"first":{"value":"hi","color":"#173177"}}})");
    ASSERT_EQ(errcode(sent), 0);
    const auto msgId = std::to_string(sent.at("msgid").to_number<std::uint64_t>());
    service_->drainPushes();

    const auto requests = developer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& push = requests[0];
    EXPECT_NE(push.find("<Event><![CDATA[TEMPLATESENDJOBFINISH]]></Event>"), std::string::npos);
    EXPECT_NE(push.find("<MsgID>" + msgId + "</MsgID>"), std::string::npos) << push;
    EXPECT_NE(push.find("<FromUserName><![CDATA[oFan]]></FromUserName>"), std::string::npos);
    EXPECT_NE(push.find("<Status><![CDATA[success]]></Status>"), std::string::npos);
    // Signed as the platform signs: the developer's server checks it with its token.
    EXPECT_NE(push.find("signature="), std::string::npos);
    const auto calls = service_->calls();
    EXPECT_EQ(calls.back().method, "PUSH");
    EXPECT_EQ(calls.back().path, "TEMPLATESENDJOBFINISH");
    EXPECT_EQ(calls.back().status, 200);
}

TEST_F(Messages, ScanningAQrCodePushesScanOrSubscribe) {
    testing::LoopbackServer developer([](testing::LoopbackConnection& connection) {
        connection.readRequest();
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    DeveloperServer server;
    server.url = developer.url("/wx");
    server.token = "AAAAA";
    server.accountId = "gh_0123456789ab";
    service_->setDeveloperServer(server);

    EXPECT_EQ(
        errcode(post(
            with("/cgi-bin/qrcode/create"),
            R"({"action_name":"QR_LIMIT_SCENE","action_info":{"scene":{"scene_id":100001}}})")),
        40053);
    const auto code = post(with("/cgi-bin/qrcode/create"),
                           R"({"expire_seconds":600,"action_name":"QR_STR_SCENE",
                               "action_info":{"scene":{"scene_str":"shop7"}}})");
    ASSERT_EQ(errcode(code), 0);
    EXPECT_EQ(code.at("expire_seconds").as_int64(), 600);
    const std::string ticket(code.at("ticket").as_string());

    EXPECT_EQ(service_->scanQrCode(ticket, "oNewcomer"), "");
    EXPECT_EQ(service_->scanQrCode(ticket, "oNewcomer"), "");
    service_->drainPushes();
    const auto requests = developer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("<Event><![CDATA[subscribe]]></Event>"), std::string::npos);
    EXPECT_NE(requests[0].find("<EventKey><![CDATA[qrscene_shop7]]></EventKey>"),
              std::string::npos);
    EXPECT_NE(requests[1].find("<Event><![CDATA[SCAN]]></Event>"), std::string::npos);
    EXPECT_NE(requests[1].find("<EventKey><![CDATA[shop7]]></EventKey>"), std::string::npos);
    // The scan was the newcomer's act: the window is open.
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/custom/send"), text("oNewcomer"))), 0);

    advance(600);
    EXPECT_EQ(service_->scanQrCode(ticket, "oNewcomer"), "the QR code has expired");
}

} // namespace
} // namespace vantrel::platform::api::test
