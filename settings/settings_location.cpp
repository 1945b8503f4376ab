#include "settings/settings_location.h"

#include "settings/folder_access.h"
#include "settings/profile_file.h"

namespace vantrel::settings {

namespace {
constexpr const char* kUserFolderName = "vantrel";
} // namespace

SettingsLocation chooseSettingsLocation(const std::filesystem::path& programFolder,
                                        const std::filesystem::path& userConfigFolder) {
    const auto besideProgram = settingsPathIn(programFolder);
    // Without a user folder there is nowhere else: a save then names the file it could
    // not write.
    if (folderIsWritable(programFolder) || userConfigFolder.empty()) {
        return {besideProgram};
    }
    const auto userFolder = userConfigFolder / kUserFolderName;
    // A folder that cannot be made shows up at the first save, as that file's write error.
    createPrivateFolder(userFolder);
    std::error_code error;
    return {settingsPathIn(userFolder), std::filesystem::is_regular_file(besideProgram, error)
                                            ? besideProgram
                                            : std::filesystem::path()};
}

StoredFields loadStoredFields(const SettingsLocation& location) {
    if (location.defaults.empty()) {
        return loadStoredFields(location.file);
    }
    StoredFields fields;
    for (const auto& stored : kStoredKeys) {
        fields.*stored.field =
            readProfileString(location.file, kSection, stored.name,
                              readProfileString(location.defaults, kSection, stored.name, ""));
    }
    return fields;
}

} // namespace vantrel::settings
