#include "settings/stored_fields.h"

#include "settings/profile_file.h"

namespace vantrel::settings {

std::filesystem::path settingsPathIn(const std::filesystem::path& folder) {
    return folder / kSettingsFileName;
}

StoredFields loadStoredFields(const std::filesystem::path& file) {
    StoredFields fields;
    for (const auto& stored : kStoredKeys) {
        fields.*stored.field = readProfileString(file, kSection, stored.name, "");
    }
    return fields;
}

void saveStoredFields(const std::filesystem::path& file, const StoredFields& fields) {
    for (const auto& stored : kStoredKeys) {
        writeProfileString(file, kSection, stored.name, fields.*stored.field);
    }
}

} // namespace vantrel::settings
