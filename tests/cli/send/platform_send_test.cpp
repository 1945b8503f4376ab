// vantrel-send --platform run as a process against loopback servers that behave as
// servers built on the platform's documentation do: signatures checked, encrypted
// pushes opened, encrypted replies sealed.

#include "platform/encrypted_reply.h"
#include "platform/message_crypt.h"
#include "platform/signature.h"
#include "tests/cli/send/send_process_fixture.h"

#include <QDateTime>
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
        {{"--platform", "--type", "subscribe", "--content", "x"}, "--content has no place"},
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
        const auto result =
            run(message(*server, {"--platform", "--encrypt", "safe", "--aes-key",
                                  QString::fromStdString(kAesKey), "--appid",
                                  QString::fromStdString(kAppId), "--content", "你好", "--check"}));
        SCOPED_TRACE(result.err);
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
}

} // namespace
} // namespace vantrel::cli::test
