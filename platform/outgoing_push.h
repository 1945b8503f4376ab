#pragma once
// A push as the platform delivers it: the body in the account's message mode and the
// address with the query the platform signs it with.

#include "platform/message_crypt.h"
#include "platform/push_draft.h"
#include "platform/value_source.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

enum class EncryptionMode {
    Plain,  // 明文模式: the XML as it is
    Compat, // 兼容模式: the XML with <Encrypt> added before </xml>
    Safe,   // 安全模式: ToUserName and Encrypt only
};

struct PushEncryption {
    EncryptionMode mode = EncryptionMode::Plain;
    MessageKey key;    // from parseEncodingAesKey; unused in Plain
    std::string appId; // the account's appid, sealed into every encrypted text
};

struct OutgoingPush {
    std::string plainXml; // the push before encryption
    std::string body;     // what is POSTed
    std::string
        address; // url?signature=..&timestamp=..&nonce=..&openid=..[&encrypt_type=aes&msg_signature=..]
};

OutgoingPush preparePush(const PushDraft& draft, const std::string& url, const std::string& token,
                         const PushEncryption& encryption, ValueSource& values);
// The same for a push already composed, e.g. a body a person wrote: signed and encrypted
// as preparePush does. In compat mode Encrypt goes before the last "</xml>".
OutgoingPush prepareComposedPush(ComposedPush composed, const std::string& url,
                                 const std::string& token, const PushEncryption& encryption,
                                 ValueSource& values);

} // namespace vantrel::platform
