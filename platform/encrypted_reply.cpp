#include "platform/encrypted_reply.h"

#include "message/xml_text.h"
#include "platform/signature.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <array>
#include <optional>

namespace vantrel::platform {

namespace {

// Far above any passive reply (the platform itself caps them well below this); what a
// hostile server sends past it is not kept.
constexpr qsizetype kMaxEncryptText = 4 * 1024 * 1024;
constexpr qsizetype kMaxOtherText = 1024;

struct Envelope {
    std::optional<std::string> encrypt;
    std::optional<std::string> msgSignature;
    std::optional<std::string> timeStamp;
    std::optional<std::string> nonce;
};

std::optional<std::string>* slotFor(Envelope& envelope, QStringView name) {
    if (name == u"Encrypt") {
        return &envelope.encrypt;
    }
    if (name == u"MsgSignature") {
        return &envelope.msgSignature;
    }
    if (name == u"TimeStamp") {
        return &envelope.timeStamp;
    }
    if (name == u"Nonce") {
        return &envelope.nonce;
    }
    return nullptr;
}

// Reads the envelope token by token. A DTD is refused as soon as it is seen, before any
// entity in it could be expanded; text is kept only for the four known elements and
// only up to their limits.
ReplyOpenFailure readEnvelope(std::string_view body, Envelope& envelope, std::string& detail) {
    const auto refuse = [&detail](ReplyOpenFailure failure, std::string why) {
        detail = std::move(why);
        return failure;
    };
    QXmlStreamReader reader(
        QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
    int depth = 0;
    std::optional<std::string>* current = nullptr;
    QString text;
    qsizetype limit = 0;
    QString currentName;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return refuse(ReplyOpenFailure::MalformedEnvelope,
                          "the reply declares a DOCTYPE, which an envelope never has");
        case QXmlStreamReader::EntityReference:
            return refuse(ReplyOpenFailure::MalformedEnvelope,
                          "the reply refers to an entity it does not define");
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1) {
                if (reader.name() != u"xml") {
                    return refuse(ReplyOpenFailure::NotEncrypted,
                                  "the reply's root element is <" +
                                      reader.name().toString().toStdString() + ">, not <xml>");
                }
                sawRoot = true;
            } else if (depth == 2) {
                current = slotFor(envelope, reader.name());
                if (current != nullptr) {
                    if (current->has_value()) {
                        return refuse(ReplyOpenFailure::MalformedEnvelope,
                                      "<" + reader.name().toString().toStdString() +
                                          "> appears twice");
                    }
                    currentName = reader.name().toString();
                    limit = currentName == u"Encrypt" ? kMaxEncryptText : kMaxOtherText;
                    text.clear();
                }
            } else if (current != nullptr) {
                return refuse(ReplyOpenFailure::MalformedEnvelope,
                              "<" + currentName.toStdString() +
                                  "> holds an element instead of text");
            }
            break;
        case QXmlStreamReader::Characters:
            if (current != nullptr) {
                text += reader.text();
                if (text.size() > limit) {
                    return refuse(ReplyOpenFailure::MalformedEnvelope,
                                  "<" + currentName.toStdString() + "> is longer than " +
                                      std::to_string(limit) + " characters");
                }
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 2 && current != nullptr) {
                *current = text.toStdString();
                current = nullptr;
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        if (!sawRoot) {
            // Not XML at all: "success", a JSON answer, plain text.
            return refuse(ReplyOpenFailure::NotEncrypted, "the reply is not XML");
        }
        return refuse(ReplyOpenFailure::MalformedEnvelope, "the reply is not well-formed XML (" +
                                                               reader.errorString().toStdString() +
                                                               ")");
    }
    return ReplyOpenFailure::None;
}

} // namespace

std::string_view failureName(ReplyOpenFailure failure) {
    switch (failure) {
    case ReplyOpenFailure::None:
        return "opened";
    case ReplyOpenFailure::NotEncrypted:
        return "not an encrypted reply";
    case ReplyOpenFailure::MalformedEnvelope:
        return "malformed envelope";
    case ReplyOpenFailure::BadSignature:
        return "bad signature";
    case ReplyOpenFailure::InvalidBase64:
        return "invalid or truncated Base64";
    case ReplyOpenFailure::BadPadding:
        return "bad padding";
    case ReplyOpenFailure::BadLength:
        return "bad length field";
    case ReplyOpenFailure::WrongAppId:
        return "wrong appid";
    }
    return "unknown";
}

OpenedReply openEncryptedReply(std::string_view body, const std::string& token,
                               const MessageKey& key, std::string_view appId) {
    OpenedReply result;
    const auto fail = [&result](ReplyOpenFailure failure, std::string detail) {
        result.failure = failure;
        result.detail = std::move(detail);
        return result;
    };
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return fail(ReplyOpenFailure::NotEncrypted, "the reply is empty");
    }
    Envelope envelope;
    std::string detail;
    if (const auto failure = readEnvelope(body, envelope, detail);
        failure != ReplyOpenFailure::None) {
        return fail(failure, std::move(detail));
    }
    if (!envelope.encrypt) {
        return fail(ReplyOpenFailure::NotEncrypted, "the reply has no <Encrypt>");
    }
    for (const auto& [element, name] : std::array{std::pair{&envelope.msgSignature, "MsgSignature"},
                                                  std::pair{&envelope.timeStamp, "TimeStamp"},
                                                  std::pair{&envelope.nonce, "Nonce"}}) {
        if (!element->has_value()) {
            return fail(ReplyOpenFailure::MalformedEnvelope,
                        std::string("the envelope has no <") + name + ">");
        }
    }
    const auto expected =
        messageSignature(token, *envelope.timeStamp, *envelope.nonce, *envelope.encrypt);
    if (*envelope.msgSignature != expected) {
        return fail(ReplyOpenFailure::BadSignature,
                    "MsgSignature is \"" + envelope.msgSignature->substr(0, 64) +
                        "\"; with this token it would be \"" + expected + "\"");
    }
    auto decrypted = decryptMessage(*envelope.encrypt, key);
    switch (decrypted.failure) {
    case DecryptFailure::None:
        break;
    case DecryptFailure::InvalidBase64:
        return fail(ReplyOpenFailure::InvalidBase64, std::move(decrypted.detail));
    case DecryptFailure::BadPadding:
        return fail(ReplyOpenFailure::BadPadding, std::move(decrypted.detail));
    case DecryptFailure::BadLength:
        return fail(ReplyOpenFailure::BadLength, std::move(decrypted.detail));
    }
    if (decrypted.appId != appId) {
        return fail(ReplyOpenFailure::WrongAppId, "the text was encrypted for appid \"" +
                                                      decrypted.appId.substr(0, 64) + "\", not \"" +
                                                      std::string(appId) + "\"");
    }
    result.xml = std::move(decrypted.message);
    return result;
}

std::string sealReply(std::string_view xml, const std::string& token, const MessageKey& key,
                      std::string_view appId, const std::string& timestamp,
                      const std::string& nonce, std::string_view randomPrefix) {
    const auto encrypt = encryptMessage(xml, appId, randomPrefix, key);
    return "<xml>\n<Encrypt>" + xml::cdataSection(encrypt) + "</Encrypt>\n<MsgSignature>" +
           xml::cdataSection(messageSignature(token, timestamp, nonce, encrypt)) +
           "</MsgSignature>\n<TimeStamp>" + xml::escapedText(timestamp) + "</TimeStamp>\n<Nonce>" +
           xml::cdataSection(nonce) + "</Nonce>\n</xml>";
}

} // namespace vantrel::platform
