#include "fixed_values.h"
#include "platform/encryption_setup.h"
#include "platform/outgoing_push.h"
#include "platform/signature.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

namespace vantrel::platform {
namespace {

using testing::fixedValues;

constexpr char kToken[] = "pamtest";
constexpr char kAppId[] = "wxb11529c136998cb6";

PushEncryption encryption(EncryptionMode mode) {
    return {mode, parseEncodingAesKey("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG").key.value(),
            kAppId};
}

OutgoingPush textPush(EncryptionMode mode) {
    PushDraft draft(*findPushType("text"));
    EXPECT_FALSE(draft.set("to", "gh_account"));
    EXPECT_FALSE(draft.set("from", "oFollower"));
    EXPECT_FALSE(draft.set("content", "hi"));
    auto values = fixedValues();
    return preparePush(draft, "http://127.0.0.1:8080/wx?a=1", kToken, encryption(mode), values);
}

std::string item(const QUrlQuery& query, const char* key) {
    return query.queryItemValue(key, QUrl::FullyDecoded).toStdString();
}

std::string encryptOf(const std::string& body) {
    const auto from = body.find("<Encrypt><![CDATA[") + 18;
    return body.substr(from, body.find("]]></Encrypt>") - from);
}

TEST(OutgoingPush, PlainModeSendsTheXmlAtASignedAddress) {
    const auto push = textPush(EncryptionMode::Plain);
    EXPECT_EQ(push.body, push.plainXml);
    EXPECT_EQ(push.address, "http://127.0.0.1:8080/wx?a=1&signature=" +
                                platformSignature(kToken, "1714036504", "100000000") +
                                "&timestamp=1714036504&nonce=100000000&openid=oFollower");
}

TEST(OutgoingPush, EncryptedModesCarryTheSamePushSealedAndSigned) {
    const auto key = encryption(EncryptionMode::Safe).key;
    for (const auto mode : {EncryptionMode::Compat, EncryptionMode::Safe}) {
        const auto push = textPush(mode);
        const auto encrypt = encryptOf(push.body);
        const auto opened = decryptMessage(encrypt, key);
        EXPECT_EQ(opened.failure, DecryptFailure::None) << opened.detail;
        EXPECT_EQ(opened.message, push.plainXml);
        EXPECT_EQ(opened.appId, kAppId);

        const QUrlQuery query(QUrl(QString::fromStdString(push.address)).query());
        EXPECT_EQ(item(query, "a"), "1");
        EXPECT_EQ(item(query, "timestamp"), "1714036504");
        EXPECT_EQ(item(query, "nonce"), "100000000");
        EXPECT_EQ(item(query, "openid"), "oFollower");
        EXPECT_EQ(item(query, "signature"), platformSignature(kToken, "1714036504", "100000000"));
        EXPECT_EQ(item(query, "encrypt_type"), "aes");
        EXPECT_EQ(item(query, "msg_signature"),
                  messageSignature(kToken, "1714036504", "100000000", encrypt));
        EXPECT_TRUE(push.address.ends_with("&encrypt_type=aes&msg_signature=" +
                                           item(query, "msg_signature")));
    }
    const auto compat = textPush(EncryptionMode::Compat);
    EXPECT_EQ(compat.body, compat.plainXml.substr(0, compat.plainXml.size() - 6) +
                               "<Encrypt><![CDATA[" + encryptOf(compat.body) +
                               "]]></Encrypt>\n</xml>");
    const auto safe = textPush(EncryptionMode::Safe);
    EXPECT_EQ(safe.body, "<xml><ToUserName><![CDATA[gh_account]]></ToUserName>\n"
                         "<Encrypt><![CDATA[" +
                             encryptOf(safe.body) + "]]></Encrypt>\n</xml>");
}

TEST(OutgoingPush, ModesAreNamedAsTheCommandLineSpellsThem) {
    EXPECT_EQ(encryptionModeNamed("plain"), EncryptionMode::Plain);
    EXPECT_EQ(encryptionModeNamed("compat"), EncryptionMode::Compat);
    EXPECT_EQ(encryptionModeNamed("safe"), EncryptionMode::Safe);
    EXPECT_EQ(encryptionModeNamed("Safe"), std::nullopt);
    EXPECT_EQ(encryptionModeNamed("aes"), std::nullopt);
}

} // namespace
} // namespace vantrel::platform
