// vantrel-send --platform run as a process against loopback servers that behave as
// servers built on the platform's documentation do: signatures checked, encrypted
// pushes opened, encrypted replies sealed.

#include "platform/encrypted_reply.h"
#include "platform/message_crypt.h"
#include "platform/signature.h"
#include "tests/cli/send/send_process_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <set>
#include <string>

namespace vantrel::cli::test {
namespace {

std::string textReply(const std::string& to, const std::string& from, const std::string& text) {
    return "<xml><ToUserName><![CDATA[" + to + "]]></ToUserName><FromUserName><![CDATA[" + from +
           "]]></FromUserName><CreateTime>" + std::to_string(QDateTime::currentSecsSinceEpoch()) +
           "</CreateTime><MsgType><![CDATA[text]]></MsgType><Content><![CDATA[" + text +
           "]]></Content></xml>";
}

bool validSignature(const QUrlQuery& query, const std::string& token) {
    return item(query, "signature") ==
           platform::platformSignature(token, item(query, "timestamp"), item(query, "nonce"));
}

// A server in safe mode: checks signature and msg_signature, opens the push, answers
// with `reply(pushXml)` sealed as the documentation says (or tampered as a test asks).
class SafeModeServer {
public:
    enum class Answer { Sealed, SealedBadSignature, SealedOtherAppId, Plain };

    SafeModeServer(std::string token, Answer answer)
        : server_([this, token = std::move(token), answer](LoopbackConnection& c) {
              const auto request = c.readRequest();
              const auto query = queryOf(request);
              const auto body = bodyOf(request);
              const auto encrypt = elementText(body, "Encrypt");
              if (!validSignature(query, token) ||
                  item(query, "msg_signature") !=
                      platform::messageSignature(token, item(query, "timestamp"),
                                                 item(query, "nonce"), encrypt)) {
                  c.send(httpReply("401 Unauthorized", "Invalid signature"));
                  return;
              }
              const auto opened = platform::decryptMessage(encrypt, messageKey());
              pushes_.push_back(opened.message);
              const auto reply = textReply(elementText(opened.message, "FromUserName"),
                                           elementText(opened.message, "ToUserName"), "收到");
              std::string sealed;
              switch (answer) {
              case Answer::Plain:
                  sealed = reply;
                  break;
              case Answer::Sealed:
              case Answer::SealedBadSignature:
                  sealed = platform::sealReply(reply, token, messageKey(), kAppId, "1409304348",
                                               "xxxxxx", "aaaabbbbccccdddd");
                  break;
              case Answer::SealedOtherAppId:
                  sealed = platform::sealReply(reply, token, messageKey(), "wx0000000000000000",
                                               "1409304348", "xxxxxx", "aaaabbbbccccdddd");
                  break;
              }
              if (answer == Answer::SealedBadSignature) {
                  const auto at = sealed.find("<MsgSignature>");
                  sealed[sealed.find("CDATA[", at) + 6] ^= 1; // first hex digit, now wrong
              }
              c.send(httpReply("200 OK", sealed));
          }) {}
    LoopbackServer& operator*() { return server_; }
    LoopbackServer* operator->() { return &server_; }
    const std::vector<std::string>& pushes() const { return pushes_; }

private:
    std::vector<std::string> pushes_;
    LoopbackServer server_;
};

TEST_F(SendProcess, PlatformModeSendsWhatThePlatformSends) {
    VerifyingServer server("tok", "success");
    const auto before = QDateTime::currentSecsSinceEpoch();
    const auto first = run(message(*server, {"--platform", "--content", "a]]>b<&"}));
    const auto second = run(message(*server, {"--platform", "--type", "subscribe_qr"}));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    ASSERT_EQ(server->requests().size(), 2u);

    const auto request = server->requests()[0];
    EXPECT_TRUE(requestLine(request).ends_with(" HTTP/1.1")) << request;
    EXPECT_NE(request.find("\r\nContent-Type: text/xml\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("Content-Encoding"), std::string::npos) << request;
    EXPECT_EQ(item(queryOf(request), "openid"), "oFollower");
    const auto body = bodyOf(request);
    EXPECT_EQ(elementText(body, "Content"), "a]]>b<&");
    EXPECT_EQ(elementText(body, "ToUserName"), "gh_account");
    const auto createTime = std::stoll(elementText(body, "CreateTime"));
    EXPECT_GE(createTime, before);
    EXPECT_LE(createTime, QDateTime::currentSecsSinceEpoch());
    EXPECT_EQ(std::to_string(createTime), item(queryOf(request), "timestamp"));
    EXPECT_FALSE(elementText(body, "MsgId").empty());

    const auto subscribe = bodyOf(server->requests()[1]);
    EXPECT_EQ(elementText(subscribe, "Event"), "subscribe");
    EXPECT_TRUE(elementText(subscribe, "EventKey").starts_with("qrscene_"));
}

// The platform's own request: its headers on the push and the handshake, the handshake's
// query in its own order, and a handshake echostr a signed 64-bit parser may not hold.
TEST_F(SendProcess, PlatformRequestsCarryThePlatformsHeadersAndOrder) {
    VerifyingServer server("tok", "success");
    ASSERT_EQ(run(message(*server, {"--platform", "--verify"})).exitCode, 0);
    ASSERT_EQ(run(message(*server, {"--platform", "--no-retry"})).exitCode, 0);
    const auto requests = server->requests();
    ASSERT_GE(requests.size(), 3u);
    const QRegularExpression handshake(QStringLiteral(
        "^GET /wx\\?signature=[0-9a-f]{40}&echostr=[1-9][0-9]{18,19}&timestamp=[0-9]{10}"
        "&nonce=[1-9][0-9]{8,9} HTTP/1.1\r\n"));
    EXPECT_TRUE(handshake.match(QString::fromStdString(requests[0])).hasMatch()) << requests[0];
    for (const auto& request : {requests[0], requests.back()}) {
        for (const auto* header : {"\r\nUser-Agent: Mozilla/4.0\r\n", "\r\nAccept: */*\r\n",
                                   "\r\nPragma: no-cache\r\n", "\r\nCache-Control: no-cache\r\n"}) {
            EXPECT_NE(request.find(header), std::string::npos) << header << request;
        }
    }
    EXPECT_EQ(requests[0].find("Content-Type"), std::string::npos) << requests[0];
    EXPECT_NE(requests.back().find("\r\nContent-Type: text/xml\r\n"), std::string::npos);
    EXPECT_LT(std::stoull(item(queryOf(requests.back()), "nonce")), 1ull << 32);
}

// A body of one's own is addressed by what it says: the query's openid and timestamp, and
// the reply the check expects.
TEST_F(SendProcess, AGivenBodyAddressesThePush) {
    const auto path = folder_.filePath("push.xml");
    const std::string body =
        "<xml><ToUserName><![CDATA[gh_body]]></ToUserName><FromUserName><![CDATA[oBody]]>"
        "</FromUserName><CreateTime>1714036504</CreateTime><MsgType><![CDATA[text]]></MsgType>"
        "<Content><![CDATA[hi]]></Content><MsgId>1</MsgId></xml>";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body.c_str());
    file.close();
    auto server =
        LoopbackServer::replying(httpReply("200 OK", textReply("oBody", "gh_body", "ok")));
    const auto result =
        run(message(server, {"--platform", "--body", path, "--check", "--no-retry"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(server.requests().size(), 1u);
    const auto query = queryOf(server.requests()[0]);
    EXPECT_EQ(item(query, "openid"), "oBody");
    EXPECT_EQ(item(query, "timestamp"), "1714036504");
    EXPECT_EQ(bodyOf(server.requests()[0]), body);
}

// What --type list shows works as shown: the groups, each nested element by a name
// --field accepts, and the addresses as what they are, required.
TEST_F(SendProcess, TypeListShowsNamesThatWork) {
    const auto list = run({"--platform", "--type", "list"});
    ASSERT_EQ(list.exitCode, 0);
    for (const auto* shown : {"消息\n", "事件\n", "菜单事件\n", "通知\n", "  view_miniprogram  ",
                              "  kf_switch_session  ", "ScanCodeInfo/ScanResult (scan-result)",
                              "ToUserName (to) [required: --to or config.ini]"}) {
        EXPECT_NE(list.out.find(shown), std::string::npos) << shown;
    }
    auto server = LoopbackServer::replying(httpReply("200 OK", "success"));
    for (const QString field : {"ScanCodeInfo/ScanResult=by-path", "scan-result=by-path"}) {
        const auto sent = run(message(
            server, {"--platform", "--type", "scancode_push", "--field", field, "--no-retry"}));
        EXPECT_EQ(sent.exitCode, 0) << sent.err;
    }
    for (const auto& request : server.requests()) {
        EXPECT_NE(bodyOf(request).find("<ScanResult><![CDATA[by-path]]>"), std::string::npos);
    }
}

TEST_F(SendProcess, PlatformModeRefusesWhatThePlatformNeverSends) {
    auto server = LoopbackServer::replying(httpReply("200 OK", "never"));
    struct Case {
        QStringList args;
        std::string errFragment;
    };
    const Case cases[] = {
        {{"--platform", "--from", ""}, "--from"},
        {{"--platform", "--to", ""}, "--to"},
        {{"--platform", "--type", "fax"}, "--type list"},
        {{"--platform", "--field", "NoSuchElement=1"}, "NoSuchElement"},
        {{"--platform", "--type", "location_report", "--content", "x"}, "--content has no place"},
        {{"--platform", "--encrypt", "safe", "--aes-key", "short", "--appid", "wx1"}, "--aes-key"},
        {{"--platform", "--header", "Content-Length: 1"}, "Content-Length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto result = run(message(server, c.args));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.errFragment), std::string::npos) << result.err;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SendProcess, SafeModeRoundTripAndEachFailedCheckNamed) {
    struct Case {
        SafeModeServer::Answer answer;
        int exitCode;
        std::string errFragment;
    };
    const Case cases[] = {
        {SafeModeServer::Answer::Sealed, 0, "decrypted and verified"},
        {SafeModeServer::Answer::SealedBadSignature, 1, "bad signature"},
        {SafeModeServer::Answer::SealedOtherAppId, 1, "wrong appid"},
        {SafeModeServer::Answer::Plain, 1, "plain reply in safe mode"},
    };
    for (const auto& c : cases) {
        SafeModeServer server("tok", c.answer);
        const auto result = run(message(*server, {"--platform", "--encrypt", "safe", "--aes-key",
                                                  QString::fromStdString(kAesKey), "--appid",
                                                  QString::fromStdString(kAppId), "--content",
                                                  "你好", "--check", "--show-request"}));
        SCOPED_TRACE(result.err);
        // What was sealed shows before the body that carries it.
        const auto plain = result.err.find("push before encryption:\n<xml>");
        EXPECT_NE(plain, std::string::npos);
        EXPECT_LT(result.err.find("<Content><![CDATA[你好]]></Content>", plain),
                  result.err.find("POST "));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.errFragment), std::string::npos);
        ASSERT_EQ(server.pushes().size(), 1u);
        EXPECT_EQ(elementText(server.pushes()[0], "Content"), "你好");
        // The safe-mode body carries nothing but the account and the encrypted text.
        const auto body = bodyOf(server->requests()[0]);
        EXPECT_TRUE(elementText(body, "Content").empty());
        if (c.answer == SafeModeServer::Answer::Sealed) {
            EXPECT_EQ(elementText(result.out, "Content"), "收到") << result.out;
        }
    }
}

TEST_F(SendProcess, PlatformClockDeliversTheSamePushAgainAfterItsDeadline) {
    // The first delivery gets no answer within the (shortened) limit, the second does.
    int connection = 0;
    LoopbackServer server([&connection](LoopbackConnection& c) {
        c.readRequest();
        if (connection++ == 0) {
            // Silent until the client gives up on this delivery and closes.
            c.readRequest(std::chrono::seconds(10));
        } else {
            c.send(httpReply("200 OK", "success"));
        }
    });
    const auto result = run(message(server, {"--platform", "--timeout", "0.3"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("delivery 1 of 3: no reply within 300 ms"), std::string::npos)
        << result.err;
    // The silent connection's second read records only its close, an empty request.
    auto requests = server.requests();
    std::erase(requests, std::string());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requests[1]);

    const auto once = run(message(server, {"--platform", "--timeout", "0.3", "--no-retry"}));
    EXPECT_EQ(once.exitCode, 0) << once.err;
    EXPECT_EQ(once.err.find("delivery"), std::string::npos) << once.err;
}

TEST_F(SendProcess, ForgeryProbeTellsACheckingServerFromOneThatChecksNothing) {
    const std::string reply = textReply("oFollower", "gh_account", "hi");
    VerifyingServer checking("tok", reply);
    const auto refused = run(message(*checking, {"--platform", "--probe-forgery"}));
    EXPECT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_NE(refused.err.find("refused the push with a forged signature"), std::string::npos)
        << refused.err;
    ASSERT_EQ(checking->requests().size(), 2u);
    EXPECT_EQ(bodyOf(checking->requests()[0]), bodyOf(checking->requests()[1]));

    LoopbackServer credulous([&reply](LoopbackConnection& c) {
        c.readRequest();
        c.send(httpReply("200 OK", reply));
    });
    const auto accepted = run(message(credulous, {"--platform", "--probe-forgery"}));
    EXPECT_EQ(accepted.exitCode, 1);
    EXPECT_NE(accepted.err.find("accepts forged signatures"), std::string::npos) << accepted.err;

    // Nothing to tell apart is no pass: a CI job must not read it as one.
    LoopbackServer silent([](LoopbackConnection& c) {
        c.readRequest();
        c.send(httpReply("200 OK", "success"));
    });
    const auto unknown = run(message(silent, {"--platform", "--probe-forgery"}));
    EXPECT_EQ(unknown.exitCode, 3) << unknown.err;
    EXPECT_NE(unknown.err.find("inconclusive"), std::string::npos) << unknown.err;
}

} // namespace
} // namespace vantrel::cli::test
