#pragma once
// A loopback server built as the platform's documentation tells a developer to build
// one: it refuses a request whose signature is wrong, opens an encrypted push and
// answers with a text reply, sealed in the encrypted modes. The reply can be spoiled
// on purpose to see the window name the check that fails.

#include "loopback_server.h"

#include "platform/encrypted_reply.h"
#include "platform/message_crypt.h"
#include "platform/signature.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace vantrel::testing {

inline constexpr const char* kTestAesKey = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG";
inline constexpr const char* kTestAppId = "wx0123456789abcdef";
inline constexpr const char* kTestToken = "token_for_tests";

enum class Spoil {
    Nothing,
    WrongToken,   // the reply's MsgSignature made with another token
    WrongAppId,   // sealed for another account
    Milliseconds, // CreateTime in milliseconds, as the Node libraries wechat and co-wechat write it
};

inline std::string httpReply(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The first match of `pattern`'s group 1 in `text`, or "".
inline std::string capture(const std::string& text, const char* pattern) {
    const auto match = QRegularExpression(QString::fromUtf8(pattern),
                                          QRegularExpression::DotMatchesEverythingOption)
                           .match(QString::fromStdString(text));
    return match.hasMatch() ? match.captured(1).toStdString() : std::string();
}

struct SeenPush {
    std::string xml; // the push as the server opened it
    bool encrypted = false;
};

// Answers each push with a text reply "got: <Content>", or refuses it with 403.
inline std::unique_ptr<LoopbackServer> platformServer(Spoil spoil = Spoil::Nothing,
                                                      std::shared_ptr<SeenPush> seen = nullptr) {
    return std::make_unique<LoopbackServer>([spoil, seen](LoopbackConnection& connection) {
        const std::string request = connection.readRequest();
        const auto target = capture(request, "^[A-Z]+ ([^ ]+) HTTP");
        const auto questionMark = target.find('?');
        const QUrlQuery query(QString::fromStdString(
            questionMark == std::string::npos ? "" : target.substr(questionMark + 1)));
        const auto value = [&query](const char* name) {
            return query.queryItemValue(QString::fromLatin1(name)).toStdString();
        };
        const auto timestamp = value("timestamp");
        const auto nonce = value("nonce");
        if (value("signature") != platform::platformSignature(kTestToken, timestamp, nonce)) {
            connection.send(httpReply("403 Forbidden", "Invalid signature"));
            return;
        }
        if (request.starts_with("GET ")) {
            connection.send(httpReply("200 OK", value("echostr")));
            return;
        }
        const auto body = request.substr(request.find("\r\n\r\n") + 4);
        const auto key = *platform::parseEncodingAesKey(kTestAesKey).key;
        std::string xml = body;
        const bool encrypted = value("encrypt_type") == "aes";
        if (encrypted) {
            const auto encrypt = capture(body, "<Encrypt><!\\[CDATA\\[(.*?)\\]\\]></Encrypt>");
            if (value("msg_signature") !=
                platform::messageSignature(kTestToken, timestamp, nonce, encrypt)) {
                connection.send(httpReply("403 Forbidden", "Invalid msg_signature"));
                return;
            }
            const auto opened = platform::decryptMessage(encrypt, key);
            if (opened.failure != platform::DecryptFailure::None || opened.appId != kTestAppId) {
                connection.send(httpReply("400 Bad Request", "cannot decrypt"));
                return;
            }
            xml = opened.message;
        }
        if (seen) {
            *seen = {xml, encrypted};
        }
        const auto follower = capture(xml, "<FromUserName><!\\[CDATA\\[(.*?)\\]\\]>");
        const auto account = capture(xml, "<ToUserName><!\\[CDATA\\[(.*?)\\]\\]>");
        const auto content = capture(xml, "<Content><!\\[CDATA\\[(.*?)\\]\\]>");
        std::string reply =
            "<xml><ToUserName><![CDATA[" + follower + "]]></ToUserName><FromUserName><![CDATA[" +
            account + "]]></FromUserName><CreateTime>" +
            std::to_string(spoil == Spoil::Milliseconds ? std::time(nullptr) * 1000 + 123
                                                        : std::time(nullptr)) +
            "</CreateTime><MsgType><![CDATA[text]]></MsgType><Content><![CDATA[got: " + content +
            "]]></Content></xml>";
        if (encrypted) {
            reply = platform::sealReply(reply, spoil == Spoil::WrongToken ? "other" : kTestToken,
                                        key, spoil == Spoil::WrongAppId ? "wx_other" : kTestAppId,
                                        "1700000000", "4242", "0123456789abcdef");
        }
        connection.send(httpReply("200 OK", reply));
    });
}

} // namespace vantrel::testing
