#pragma once
// A profile-format (.ini) file read and written one value at a time, the way the
// Windows profile functions do: no cache, nothing held open between accesses.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::settings {

inline constexpr std::size_t kMaxValueBytes = 2047;

// "Unable to write to <full path>"
class SettingsWriteError : public std::runtime_error {
public:
    explicit SettingsWriteError(const std::filesystem::path& file);
};

// Never fails: a missing file, section or key gives `fallback`.
std::string readProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view fallback = {});

// Replaces the file atomically; throws SettingsWriteError when it cannot, a value that
// cannot be stored on one line (see isStorableProfileValue) included: such a value comes
// from what the user typed or pasted, so it gets the same message as any failed write.
// Section and key names that cannot be stored are the caller's bug: std::invalid_argument.
void writeProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

} // namespace vantrel::settings
