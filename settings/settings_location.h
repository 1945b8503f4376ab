#pragma once
// Which config.ini a run of the program uses. Beside the executable when its folder is
// writable (a portable copy keeps its settings with it); otherwise a file of the user's
// own, the way Windows redirects a program's writes out of a protected folder.

#include "settings/stored_fields.h"

#include <filesystem>

namespace vantrel::settings {

struct SettingsLocation {
    SettingsLocation() = default;
    // Lets a plain file stand for a location without defaults.
    SettingsLocation(std::filesystem::path settingsFile, // NOLINT(google-explicit-constructor)
                     std::filesystem::path defaultsFile = {})
        : file(std::move(settingsFile)), defaults(std::move(defaultsFile)) {}

    std::filesystem::path file;     // read and written
    std::filesystem::path defaults; // read for a key `file` lacks; empty when there is none
};

// `programFolder` holds the executable; `userConfigFolder` is the user's configuration
// folder ($XDG_CONFIG_HOME, or ~/.config). When the per-user file is chosen, its folder
// "vantrel" is created (owner only) if missing, and a config.ini beside the executable
// supplies the values the user has not saved yet.
SettingsLocation chooseSettingsLocation(const std::filesystem::path& programFolder,
                                        const std::filesystem::path& userConfigFolder);

// Each of the six keys from `location.file`, or from `location.defaults` where the file
// does not hold it.
StoredFields loadStoredFields(const SettingsLocation& location);

} // namespace vantrel::settings
