#include "platform/message_crypt.h"
#include "platform/signature.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>

namespace vantrel::platform {
namespace {

// The platform's published example, checked with the openssl command line.
constexpr char kEncodingAesKey[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG";
constexpr char kAppId[] = "wxb11529c136998cb6";
constexpr char kPrefix[] = "aaaabbbbccccdddd";
constexpr char kMessage[] = "我是中文abcd123";
constexpr char kEncrypted[] =
    "jn1L23DB+6ELqJ+6bruv21Y6MD7KeIfP82D6gU39rmkgczbWwt5+3bnyg5K55bgVtVzd832WzZGMhkP72vVOfg==";

MessageKey publishedKey() {
    const auto parse = parseEncodingAesKey(kEncodingAesKey);
    EXPECT_TRUE(parse.key) << parse.error;
    return parse.key.value_or(MessageKey{});
}

TEST(MessageCrypt, MatchesThePublishedExample) {
    const auto key = publishedKey();
    EXPECT_EQ(encryptMessage(kMessage, kAppId, kPrefix, key), kEncrypted);
    const auto decrypted = decryptMessage(kEncrypted, key);
    EXPECT_EQ(decrypted.failure, DecryptFailure::None) << decrypted.detail;
    EXPECT_EQ(decrypted.message, kMessage);
    EXPECT_EQ(decrypted.appId, kAppId);
    EXPECT_EQ(messageSignature("pamtest", "1409304348", "xxxxxx", kEncrypted),
              "82c962d39941aa48552f90ef55aa323dc620cc10");
}

TEST(MessageCrypt, PadsToWholeThirtyTwoByteBlocks) {
    const auto key = publishedKey();
    // 16 + 4 + message + 18 (appid) bytes: 38 + n. At n = 26 the text fills two blocks
    // exactly and a whole block of padding is added, never none.
    for (const std::size_t n : {0u, 1u, 25u, 26u, 27u, 200u}) {
        const std::string message(n, 'm');
        const auto base64 = encryptMessage(message, kAppId, kPrefix, key);
        const auto cipherSize = QByteArray::fromBase64(QByteArray::fromStdString(base64)).size();
        const auto expected = ((16 + 4 + n + 18) / 32 + 1) * 32;
        EXPECT_EQ(static_cast<std::size_t>(cipherSize), expected) << n;
        EXPECT_EQ(decryptMessage(base64, key).message, message) << n;
    }
}

TEST(MessageCrypt, RefusesMalformedEncodingAesKeys) {
    struct Case {
        std::string key;
        std::string error;
    };
    const Case cases[] = {
        {"", "43 characters; this one has 0"},
        {std::string(kEncodingAesKey) + "H", "43 characters; this one has 44"},
        {std::string(kEncodingAesKey).substr(1), "43 characters; this one has 42"},
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEF=", "character 43 is not one of them"},
        {"abcdefghijklmnopqrstuvwxyz01234-6789ABCDEFG", "character 32 is not one of them"},
    };
    for (const auto& c : cases) {
        const auto parse = parseEncodingAesKey(c.key);
        EXPECT_FALSE(parse.key) << c.key;
        EXPECT_NE(parse.error.find(c.error), std::string::npos) << c.key << ": " << parse.error;
    }
    EXPECT_TRUE(parseEncodingAesKey("+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+").key);
}

// The openssl command line, an implementation of AES-256-CBC independent of ours.
QByteArray openssl(const QStringList& arguments, const QByteArray& input) {
    const auto program = QStandardPaths::findExecutable("openssl");
    if (program.isEmpty()) {
        ADD_FAILURE() << "openssl is not installed (scripts/install-deps installs it)";
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30'000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

TEST(MessageCrypt, AgreesWithTheOpensslCommandLine) {
    const auto key = publishedKey();
    const auto hexKey = QByteArray(reinterpret_cast<const char*>(key.bytes.data()), 32).toHex();
    const QStringList cipher{"enc",
                             "-aes-256-cbc",
                             "-nopad",
                             "-K",
                             QString::fromLatin1(hexKey),
                             "-iv",
                             QString::fromLatin1(hexKey.left(32))};
    const std::string message = "<xml><Content><![CDATA[往返]]></Content></xml>";

    // Ours encrypted, theirs decrypted: the plain text's layout byte by byte.
    const auto ours = encryptMessage(message, kAppId, kPrefix, key);
    const auto plain = openssl(cipher + QStringList{"-d"},
                               QByteArray::fromBase64(QByteArray::fromStdString(ours)));
    const auto size = static_cast<char>(message.size());
    const std::string unpadded =
        std::string(kPrefix) + std::string("\0\0\0", 3) + size + message + kAppId;
    const auto pad = 32 - unpadded.size() % 32;
    EXPECT_EQ(plain.toStdString(), unpadded + std::string(pad, static_cast<char>(pad)));

    // Theirs encrypted, ours decrypted.
    const auto theirs =
        openssl(cipher, QByteArray::fromStdString(unpadded + std::string(pad, char(pad))));
    const auto decrypted = decryptMessage(theirs.toBase64().toStdString(), key);
    EXPECT_EQ(decrypted.failure, DecryptFailure::None) << decrypted.detail;
    EXPECT_EQ(decrypted.message, message);
    EXPECT_EQ(decrypted.appId, kAppId);
}

} // namespace
} // namespace vantrel::platform
