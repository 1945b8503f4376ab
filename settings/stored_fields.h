#pragma once
// The six texts kept between runs in config.ini, section "vantrel".

#include <filesystem>
#include <string>

namespace vantrel::settings {

inline constexpr const char* kSettingsFileName = "config.ini";
inline constexpr const char* kSection = "vantrel";

// 8-bit texts in the system code page.
struct StoredFields {
    std::string url;          // main window: server URL
    std::string token;        // main window: token
    std::string fromUserName; // main window: follower OpenID
    std::string toUserName;   // main window: official account ID
    std::string msg;          // main window: content
    std::string llurl;        // browser window: address
};

// config.ini in `folder`.
std::filesystem::path settingsPathIn(const std::filesystem::path& folder);

StoredFields loadStoredFields(const std::filesystem::path& file);
// Writes the six keys in order; stops at the first that fails and throws SettingsWriteError.
void saveStoredFields(const std::filesystem::path& file, const StoredFields& fields);

} // namespace vantrel::settings
