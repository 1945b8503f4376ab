#include "platform/outgoing_push.h"

#include "message/xml_text.h"
#include "platform/signature.h"

namespace vantrel::platform {

OutgoingPush preparePush(const PushDraft& draft, const std::string& url, const std::string& token,
                         const PushEncryption& encryption, ValueSource& values) {
    return prepareComposedPush(draft.compose(values), url, token, encryption, values);
}

OutgoingPush prepareComposedPush(ComposedPush composed, const std::string& url,
                                 const std::string& token, const PushEncryption& encryption,
                                 ValueSource& values) {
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
        // A composed push ends in "</xml>"; a written one may have anything after it.
        const auto close = composed.xml.rfind("</xml>");
        push.body = close == std::string::npos ? composed.xml + encryptElement
                                               : composed.xml.substr(0, close) + encryptElement +
                                                     composed.xml.substr(close);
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
