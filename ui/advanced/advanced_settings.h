#pragma once
// The advanced window's own fields, kept in config.ini under [Advanced] beside the main
// window's section, which they never touch. The EncodingAESKey is kept here and nowhere
// else: not in logs, not on the clipboard.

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
};

// Each key from the settings file, or from the defaults file where the file lacks it.
AdvancedFields loadAdvancedFields(const settings::SettingsLocation& location);
// Writes each key atomically; throws settings::SettingsWriteError on the first that fails.
void saveAdvancedFields(const std::filesystem::path& file, const AdvancedFields& fields);

} // namespace vantrel::ui
