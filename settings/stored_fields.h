#pragma once
// The six texts kept between runs in config.ini, section "vantrel".

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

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

// The keys in the order they are read and written, each with the field it keeps.
struct StoredKey {
    std::string_view name;
    std::string StoredFields::*field;
};
inline constexpr std::array<StoredKey, 6> kStoredKeys{{
    {"url", &StoredFields::url},
    {"Token", &StoredFields::token},
    {"FromUserName", &StoredFields::fromUserName},
    {"ToUserName", &StoredFields::toUserName},
    {"msg", &StoredFields::msg},
    {"llurl", &StoredFields::llurl},
}};

// config.ini in `folder`.
std::filesystem::path settingsPathIn(const std::filesystem::path& folder);

StoredFields loadStoredFields(const std::filesystem::path& file);
// Writes the six keys in order; stops at the first that fails and throws SettingsWriteError.
void saveStoredFields(const std::filesystem::path& file, const StoredFields& fields);

} // namespace vantrel::settings
