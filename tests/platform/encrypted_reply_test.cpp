#include "platform/encrypted_reply.h"
#include "platform/signature.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>

namespace vantrel::platform {
namespace {

constexpr char kToken[] = "pamtest";
constexpr char kAppId[] = "wxb11529c136998cb6";
constexpr char kPrefix[] = "aaaabbbbccccdddd";
const std::string kReply =
    "<xml><ToUserName><![CDATA[oFollower]]></ToUserName>"
    "<MsgType><![CDATA[text]]></MsgType><Content><![CDATA[好]]></Content></xml>";

MessageKey key() {
    return parseEncodingAesKey("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG").key.value();
}

// AES-256-CBC of exactly `plain`, no padding added: for texts our own encryption would
// never make.
std::string rawEncrypt(const std::string& plain) {
    const auto k = key();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + 16, '\0');
    int written = 0;
    int last = 0;
    auto* target = reinterpret_cast<unsigned char*>(out.data());
    const bool ok = EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, k.bytes.data(),
                                       k.bytes.data()) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                    EVP_EncryptUpdate(context, target, &written,
                                      reinterpret_cast<const unsigned char*>(plain.data()),
                                      static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(context, target + written, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    EXPECT_TRUE(ok);
    out.resize(static_cast<std::size_t>(written + last));
    return QByteArray::fromStdString(out).toBase64().toStdString();
}

// An envelope around any Encrypt text, signed correctly, so the checks after the
// signature are reached.
std::string envelope(const std::string& encrypt) {
    return "<xml><Encrypt><![CDATA[" + encrypt + "]]></Encrypt><MsgSignature><![CDATA[" +
           messageSignature(kToken, "1409304348", "xxxxxx", encrypt) +
           "]]></MsgSignature><TimeStamp>1409304348</TimeStamp><Nonce><![CDATA[xxxxxx]]></Nonce>"
           "</xml>";
}

std::string sealed(const std::string& appId = kAppId) {
    return sealReply(kReply, kToken, key(), appId, "1409304348", "xxxxxx", kPrefix);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(EncryptedReply, OpensOnlyWhatPassesEveryCheck) {
    const auto good = sealed();
    const auto encrypt =
        good.substr(good.find("CDATA[") + 6, good.find("]]>") - good.find("CDATA[") - 6);
    // 16 + 4 + 1 + 18 = 39 bytes before padding; 25 bytes of padding make 64.
    const std::string head = std::string(kPrefix) + std::string("\0\0\0\1", 4) + "x" + kAppId;
    struct Case {
        const char* name;
        std::string body;
        ReplyOpenFailure failure;
        std::string detail;
    };
    const Case cases[] = {
        {"good", good, ReplyOpenFailure::None, ""},
        {"good, elements in another order and blanks around",
         "\n<xml>\n <Nonce>xxxxxx</Nonce>\n <TimeStamp>1409304348</TimeStamp>\n <MsgSignature>" +
             messageSignature(kToken, "1409304348", "xxxxxx", encrypt) + "</MsgSignature>\n" +
             " <Encrypt>" + encrypt + "</Encrypt>\n</xml>\n",
         ReplyOpenFailure::None, ""},
        {"signed with another token",
         sealReply(kReply, "other", key(), kAppId, "1409304348", "xxxxxx", kPrefix),
         ReplyOpenFailure::BadSignature, "with this token it would be"},
        {"timestamp changed after signing", replaced(good, ">1409304348<", ">1409304349<"),
         ReplyOpenFailure::BadSignature, ""},
        {"signature in upper case",
         replaced(
             good, messageSignature(kToken, "1409304348", "xxxxxx", encrypt),
             QByteArray::fromStdString(messageSignature(kToken, "1409304348", "xxxxxx", encrypt))
                 .toUpper()
                 .toStdString()),
         ReplyOpenFailure::BadSignature, ""},
        {"encrypted for another account", sealed("wx0000000000000000"),
         ReplyOpenFailure::WrongAppId, "appid \"wx0000000000000000\""},
        {"padding byte zero", envelope(rawEncrypt(head + std::string(25, '\0'))),
         ReplyOpenFailure::BadPadding, "padding byte 0"},
        {"padding byte 33", envelope(rawEncrypt(head + std::string(25, '\x21'))),
         ReplyOpenFailure::BadPadding, "padding byte 33"},
        {"padding bytes that differ",
         envelope(rawEncrypt(head + std::string(24, '\x18') + std::string(1, '\x19'))),
         ReplyOpenFailure::BadPadding, "padding byte 25"},
        {"length past the end",
         envelope(rawEncrypt(std::string(kPrefix) + std::string("\0\0\1\0", 4) + "x" + kAppId +
                             std::string(25, '\x19'))),
         ReplyOpenFailure::BadLength, "says 256 bytes but only 19 follow"},
        {"Base64 cut short", envelope(encrypt.substr(0, encrypt.size() - 3)),
         ReplyOpenFailure::InvalidBase64, "not a whole number of 4-character groups"},
        {"Base64 cut at a group boundary", envelope(encrypt.substr(0, 40)),
         ReplyOpenFailure::InvalidBase64, "not a whole number of 16-byte AES blocks"},
        {"not Base64", envelope("!!!!" + encrypt.substr(4)), ReplyOpenFailure::InvalidBase64,
         "character 1 is not Base64"},
        {"empty Encrypt", envelope(""), ReplyOpenFailure::InvalidBase64, ""},
        {"DOCTYPE before the envelope",
         "<!DOCTYPE xml [<!ENTITY e \"" + std::string(64, 'e') + "\">]>" + good,
         ReplyOpenFailure::MalformedEnvelope, "DOCTYPE"},
        {"undefined entity", replaced(good, "<Nonce>", "<Nonce>&e;"),
         ReplyOpenFailure::MalformedEnvelope, ""},
        {"no MsgSignature", "<xml><Encrypt>" + encrypt + "</Encrypt></xml>",
         ReplyOpenFailure::MalformedEnvelope, "no <MsgSignature>"},
        {"Encrypt twice", replaced(good, "</xml>", "<Encrypt>x</Encrypt></xml>"),
         ReplyOpenFailure::MalformedEnvelope, "<Encrypt> appears twice"},
        {"element inside Encrypt", replaced(good, "<Encrypt>", "<Encrypt><b/>"),
         ReplyOpenFailure::MalformedEnvelope, "holds an element"},
        {"endless Nonce", replaced(good, "<Nonce>", "<Nonce>" + std::string(2000, 'n')),
         ReplyOpenFailure::MalformedEnvelope, "longer than 1024"},
        {"cut off", good.substr(0, good.size() - 4), ReplyOpenFailure::MalformedEnvelope,
         "not well-formed"},
        {"a plain reply", kReply, ReplyOpenFailure::NotEncrypted, "no <Encrypt>"},
        {"another root", "<html><Encrypt>x</Encrypt></html>", ReplyOpenFailure::NotEncrypted,
         "root element is <html>"},
        {"success", "success", ReplyOpenFailure::NotEncrypted, "not XML"},
        {"empty", "", ReplyOpenFailure::NotEncrypted, "empty"},
    };
    for (const auto& c : cases) {
        const auto opened = openEncryptedReply(c.body, kToken, key(), kAppId);
        EXPECT_EQ(opened.failure, c.failure)
            << c.name << ": " << failureName(opened.failure) << ": " << opened.detail;
        EXPECT_NE(opened.detail.find(c.detail), std::string::npos)
            << c.name << ": " << opened.detail;
        EXPECT_EQ(opened.xml, opened.opened() ? kReply : "") << c.name;
    }
}

} // namespace
} // namespace vantrel::platform
