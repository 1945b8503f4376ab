#pragma once
// Secrets (the token, the EncodingAESKey) kept out of the process's arguments, which
// every local user can read for as long as it runs: from an environment variable or from
// a file only its owner can read, as CI systems hand them out.

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::cli {

inline constexpr const char* kTokenVariable = "VANTREL_TOKEN";
inline constexpr const char* kAesKeyVariable = "VANTREL_AES_KEY";
inline constexpr const char* kAppSecretVariable = "VANTREL_APP_SECRET"; // the local API's

struct SecretFileRead {
    std::string value;                  // the first line, without its line break
    std::optional<std::string> error;   // UTF-8; the value is not usable
    std::optional<std::string> warning; // UTF-8; the value is, but others can read it too
};

// `option` names the option in the messages ("--token-file").
SecretFileRead readSecretFile(const std::filesystem::path& file, const std::string& option);

// Whether users other than the owner may read `file` (one small file per system).
bool othersMayRead(const std::filesystem::path& file);

} // namespace vantrel::cli
