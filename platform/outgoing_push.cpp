#include "platform/outgoing_push.h"

#include "message/xml_text.h"
#include "platform/signature.h"

namespace vantrel::platform {

std::optional<EncryptionMode> encryptionModeNamed(std::string_view name) {
    if (name == "plain") {
        return EncryptionMode::Plain;
    }
    if (name == "compat") {
        return EncryptionMode::Compat;
    }
    if (name == "safe") {
        return EncryptionMode::Safe;
    }
    return std::nullopt;
}

OutgoingPush preparePush(const PushDraft& draft, const std::string& url, const std::string& token,
                         const PushEncryption& encryption, ValueSource& values) {
    auto composed = draft.compose(values);
    const auto query = signQuery(token, std::to_string(composed.seconds), values.nonce());
    OutgoingPush push;
    if (encryption.mode == EncryptionMode::Plain) {
        push.address = signedMessageAddress(url, query, composed.fromUserName);
        push.body = composed.xml;
        push.plainXml = std::move(composed.xml);
        return push;
    }
    const auto encrypt =
        encryptMessage(composed.xml, encryption.appId, values.randomPrefix(), encryption.key);
    const auto encryptElement = "<Encrypt>" + xml::cdataSection(encrypt) + "</Encrypt>\n";
    if (encryption.mode == EncryptionMode::Compat) {
        constexpr std::string_view kClose = "</xml>";
        push.body = composed.xml.substr(0, composed.xml.size() - kClose.size()) + encryptElement +
                    std::string(kClose);
    } else {
        push.body = "<xml><ToUserName>" + xml::cdataSection(composed.toUserName) +
                    "</ToUserName>\n" + encryptElement + "</xml>";
    }
    push.address =
        encryptedMessageAddress(url, query, composed.fromUserName,
                                messageSignature(token, query.timestamp, query.nonce, encrypt));
    push.plainXml = std::move(composed.xml);
    return push;
}

} // namespace vantrel::platform
