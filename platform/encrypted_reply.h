#pragma once
// A server's reply in the encrypted modes: an envelope of Encrypt, MsgSignature,
// TimeStamp and Nonce, opened as the platform opens it, with each check it makes named
// when it fails.

#include "platform/message_crypt.h"

#include <string>
#include <string_view>

namespace vantrel::platform {

enum class ReplyOpenFailure {
    None,
    NotEncrypted,      // no <Encrypt>: a plain reply, "success" or an empty body
    MalformedEnvelope, // not XML, a DOCTYPE, an element missing, repeated or too long
    BadSignature,      // MsgSignature is not the SHA-1 of token, TimeStamp, Nonce, Encrypt
    InvalidBase64,     // Encrypt is not Base64, or is cut short
    BadPadding,
    BadLength,  // the length field runs past the decrypted text
    WrongAppId, // the text was encrypted for another account
};

// A short English name of the check, for messages: "bad signature", "wrong appid"...
std::string failureName(ReplyOpenFailure failure);

struct OpenedReply {
    ReplyOpenFailure failure = ReplyOpenFailure::None;
    std::string detail; // UTF-8, what exactly was wrong
    std::string xml;    // the decrypted reply, when opened
    bool opened() const { return failure == ReplyOpenFailure::None; }
};

// `body` is the reply's bytes as received.
OpenedReply openEncryptedReply(std::string_view body, const std::string& token,
                               const MessageKey& key, std::string_view appId);

// What a server that follows the platform's documentation answers: `xml` encrypted for
// `appId`, in the envelope, signed with `token`. For tests, benchmarks and loopback
// servers; `randomPrefix` is 16 bytes.
std::string sealReply(std::string_view xml, const std::string& token, const MessageKey& key,
                      std::string_view appId, const std::string& timestamp,
                      const std::string& nonce, std::string_view randomPrefix);

} // namespace vantrel::platform
