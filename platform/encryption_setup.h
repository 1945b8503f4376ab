#pragma once
// The account's message mode as a person gives it: the modes' names, and the
// EncodingAESKey and AppID checked once for every front end.

#include "platform/outgoing_push.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::platform {

struct EncryptionModeName {
    EncryptionMode mode;
    std::string_view name; // "plain", "compat", "safe": settings, options, scenario files
    std::string_view title; // 明文模式, 兼容模式, 安全模式 (UTF-8), as the platform names them
};

// In the platform's order: plain, compat, safe.
std::span<const EncryptionModeName> encryptionModeNames();
std::string_view encryptionModeName(EncryptionMode mode);
// "plain", "compat" or "safe"; nullopt for anything else.
std::optional<EncryptionMode> encryptionModeNamed(std::string_view name);

enum class EncryptionProblem {
    None,
    BadKey,  // the EncodingAESKey is not 43 characters of Base64
    NoAppId, // an encrypted mode without the AppID sealed into every text
};

struct EncryptionSetup {
    std::optional<PushEncryption> encryption;
    EncryptionProblem problem = EncryptionProblem::None;
    std::string keyError; // UTF-8, what is wrong with the key, for BadKey
};

// The key and AppID are read only in the encrypted modes.
EncryptionSetup setUpEncryption(EncryptionMode mode, std::string_view encodingAesKey,
                                std::string_view appId);

} // namespace vantrel::platform
