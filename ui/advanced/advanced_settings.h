#pragma once
// The advanced window's own fields, kept in config.ini under [Advanced] beside the main
// window's section, which they never touch. The EncodingAESKey and the API's AppSecret are
// kept here and nowhere else: not in logs, not on the clipboard.

#include "settings/settings_location.h"

#include <string>

namespace vantrel::ui {

inline constexpr const char* kAdvancedSection = "Advanced";

struct AdvancedFields {
    std::string mode = "plain"; // plain, compat or safe
    std::string encodingAesKey;
    std::string appId;
    std::string caFile;
    std::string pushType = "text";
    // The local platform API (平台接口): where it listens, the account it plays and the
    // state file (empty: the per-user default). The AppSecret is kept here as the key is.
    std::string apiListen = "127.0.0.1:8360";
    std::string apiAppId;
    std::string apiSecret;
    std::string apiStateFile;
};

// Each key from the settings file, or from the defaults file where the file lacks it.
AdvancedFields loadAdvancedFields(const settings::SettingsLocation& location);
// Writes each key atomically; throws settings::SettingsWriteError on the first that fails.
void saveAdvancedFields(const std::filesystem::path& file, const AdvancedFields& fields);

} // namespace vantrel::ui
