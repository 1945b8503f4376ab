#include "platform/encryption_setup.h"

#include <array>

namespace vantrel::platform {

namespace {

constexpr std::array<EncryptionModeName, 3> kNames{{
    {EncryptionMode::Plain, "plain", "明文模式"},
    {EncryptionMode::Compat, "compat", "兼容模式"},
    {EncryptionMode::Safe, "safe", "安全模式"},
}};

} // namespace

std::span<const EncryptionModeName> encryptionModeNames() {
    return kNames;
}

std::string_view encryptionModeName(EncryptionMode mode) {
    for (const auto& named : kNames) {
        if (named.mode == mode) {
            return named.name;
        }
    }
    return {};
}

std::optional<EncryptionMode> encryptionModeNamed(std::string_view name) {
    for (const auto& named : kNames) {
        if (named.name == name) {
            return named.mode;
        }
    }
    return std::nullopt;
}

EncryptionSetup setUpEncryption(EncryptionMode mode, std::string_view encodingAesKey,
                                std::string_view appId) {
    EncryptionSetup setup;
    PushEncryption encryption;
    encryption.mode = mode;
    if (mode != EncryptionMode::Plain) {
        auto key = parseEncodingAesKey(encodingAesKey);
        if (!key.key) {
            setup.problem = EncryptionProblem::BadKey;
            setup.keyError = std::move(key.error);
            return setup;
        }
        if (appId.empty()) {
            setup.problem = EncryptionProblem::NoAppId;
            return setup;
        }
        encryption.key = *key.key;
        encryption.appId = std::string(appId);
    }
    setup.encryption = std::move(encryption);
    return setup;
}

} // namespace vantrel::platform
