#include "api_fixture.h"

#include "loopback_server.h"
#include "platform/message_crypt.h"

namespace vantrel::platform::api::test {
namespace {

using MassSend = LocalApi;

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto start = text.find(open);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = text.find(close, start + open.size());
    return end == std::string::npos ? std::string{}
                                    : text.substr(start + open.size(), end - start - open.size());
}

TEST_F(MassSend, EachRequestIsCheckedAsThePlatformChecksIt) {
    service_->putFollower({"oA", "", "", true, 0, std::nullopt, 0});
    service_->putFollower({"oGone", "", "", false, 0, std::nullopt, 0});
    const std::string text = R"("msgtype":"text","text":{"content":"hi"})";
    struct Case {
        const char* path;
        std::string body;
        int errcode;
    };
    const Case cases[] = {
        {"sendall", "", 44002},
        {"sendall", "{not json", 47001},
        {"sendall", "{" + text + "}", 47001}, // no filter
        {"sendall", R"({"filter":{"is_to_all":true},"msgtype":"sticker"})", 40008},
        {"sendall", R"({"filter":{"is_to_all":true},"msgtype":"text"})", 47001},
        {"sendall", R"({"filter":{"is_to_all":true},"msgtype":"text","text":{"content":""}})",
         44004},
        {"sendall", R"({"filter":{"is_to_all":true},"msgtype":"mpnews","mpnews":{}})", 41006},
        {"sendall", R"({"filter":{"is_to_all":true},"msgtype":"image","images":{"media_ids":[]}})",
         41006},
        {"sendall", R"({"filter":{"is_to_all":true},"msgtype":"wxcard","wxcard":{}})", 47003},
        {"sendall", R"({"filter":{"is_to_all":false,"tag_id":2},)" + text + "}", -1},
        {"sendall", R"({"filter":{"is_to_all":true},)" + text + "}", 0},
        {"send", R"({"touser":["oA"],)" + text + "}", 40130},
        {"send", R"({"touser":"oA",)" + text + "}", 40130},
        {"send", R"({"touser":["oA","oB"],"msgtype":"voice","voice":{}})", 41006},
        {"send", R"({"touser":["oA","oUnknown"],)" + text + "}", 0},
        {"preview", R"({"touser":"oUnknown",)" + text + "}", 40003},
        {"preview", R"({"touser":"oGone",)" + text + "}", 43004},
        {"preview", R"({"touser":"oA","msgtype":"mpvideo","mpvideo":{"media_id":"m"}})", 0},
        {"preview", R"({"towxname":"someone",)" + text + "}", 0},
        {"get", R"({"msg_id":12345})", 47003},
        {"get", R"({})", 47003},
        {"delete", R"({"msg_id":"12345"})", 47003},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errcode(post(with(std::string("/cgi-bin/message/mass/") + c.path), c.body)),
                  c.errcode)
            << c.path << ' ' << c.body;
    }
    EXPECT_EQ(errcode(get(with("/cgi-bin/message/mass/get"))), 43002);
    // Every call is in the log, with the path it asked for.
    EXPECT_EQ(service_->calls().back().path, "/cgi-bin/message/mass/get");
}

TEST_F(MassSend, ASentJobIsReadBackDeletedAndItsClientIdUsedOnce) {
    service_->putFollower({"oA", "", "", true, 0, std::nullopt, 0});
    const std::string body =
        R"({"filter":{"is_to_all":true},"mpnews":{"media_id":"m1"},"msgtype":"mpnews",
            "send_ignore_reprint":0,"clientmsgid":"launch-1"})";
    const auto sent = post(with("/cgi-bin/message/mass/sendall"), body);
    ASSERT_EQ(errcode(sent), 0);
    EXPECT_EQ(sent.at("errmsg").as_string(), "send job submission success");
    EXPECT_TRUE(sent.as_object().contains("msg_data_id")); // an mpnews send has one
    const auto msgId = sent.at("msg_id").to_number<std::int64_t>();
    const auto idText = std::to_string(msgId);

    EXPECT_EQ(errcode(post(with("/cgi-bin/message/mass/sendall"), body)), 45065);
    advance(24 * 3600 + 1);
    token_.clear();
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/mass/sendall"), body)), 0);

    const auto status = post(with("/cgi-bin/message/mass/get"), R"({"msg_id":)" + idText + "}");
    EXPECT_EQ(status.at("msg_id").to_number<std::int64_t>(), msgId);
    EXPECT_EQ(status.at("msg_status").as_string(), "SEND_SUCCESS");
    // SDKs that keep the 64-bit id as a string send it so.
    EXPECT_EQ(errcode(post(with("/cgi-bin/message/mass/delete"),
                           R"({"msg_id":")" + idText + R"(","article_idx":0})")),
              0);
    EXPECT_EQ(post(with("/cgi-bin/message/mass/get"), R"({"msg_id":)" + idText + "}")
                  .at("msg_status")
                  .as_string(),
              "DELETE");
}

TEST_F(MassSend, ASendIsFollowedByTheJobFinishedPushEncryptedAsThePlatformDoes) {
    testing::LoopbackServer developer([](testing::LoopbackConnection& connection) {
        connection.readRequest();
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nsuccess");
    });
    const auto key = parseEncodingAesKey("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG").key.value();
    DeveloperServer server;
    server.url = developer.url("/wx");
    server.token = "AAAAA";
    server.accountId = "gh_0123456789ab";
    server.encryption = {EncryptionMode::Safe, key, kAppId};
    service_->setDeveloperServer(server);
    for (const char* openid : {"oA", "oB"}) {
        service_->putFollower({openid, "", "", true, 0, std::nullopt, 0});
    }
    service_->putFollower({"oGone", "", "", false, 0, std::nullopt, 0});

    const auto sent =
        post(with("/cgi-bin/message/mass/send"),
             R"({"touser":["oA","oB","oGone"],"msgtype":"text","text":{"content":"news"}})");
    ASSERT_EQ(errcode(sent), 0);
    EXPECT_FALSE(sent.as_object().contains("msg_data_id")); // text has none
    const auto msgId = std::to_string(sent.at("msg_id").to_number<std::int64_t>());
    service_->drainPushes();

    const auto requests = developer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_NE(request.find("msg_signature="), std::string::npos) << request;
    EXPECT_EQ(request.find("MASSSENDJOBFINISH"), std::string::npos); // only inside Encrypt
    const auto opened =
        decryptMessage(between(request, "<Encrypt><![CDATA[", "]]></Encrypt>"), key);
    ASSERT_EQ(opened.failure, DecryptFailure::None) << opened.detail;
    EXPECT_EQ(opened.appId, kAppId);
    const auto& xml = opened.message;
    const std::pair<const char*, std::string> fields[] = {
        {"ToUserName", "<![CDATA[gh_0123456789ab]]>"},
        {"FromUserName", "<![CDATA[mphelper]]>"},
        {"Event", "<![CDATA[MASSSENDJOBFINISH]]>"},
        {"MsgID", msgId},
        {"Status", "<![CDATA[send success]]>"},
        {"TotalCount", "3"},
        {"FilterCount", "2"}, // the one who left is filtered out
        {"SentCount", "2"},
        {"ErrorCount", "0"},
        {"CheckState", "1"},
    };
    for (const auto& [name, value] : fields) {
        EXPECT_EQ(between(xml, std::string("<") + name + ">", std::string("</") + name + ">"),
                  value)
            << name << " in " << xml;
    }
    EXPECT_NE(xml.find("<CopyrightCheckResult>\n<Count>0</Count>"), std::string::npos) << xml;

    const auto calls = service_->calls();
    EXPECT_EQ(calls.back().method, "PUSH");
    EXPECT_EQ(calls.back().path, "MASSSENDJOBFINISH");
    EXPECT_EQ(calls.back().status, 200);
}

} // namespace
} // namespace vantrel::platform::api::test
