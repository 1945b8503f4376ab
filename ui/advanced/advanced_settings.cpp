#include "ui/advanced/advanced_settings.h"

#include "settings/profile_file.h"

#include <array>
#include <string_view>

namespace vantrel::ui {

namespace {

struct AdvancedKey {
    std::string_view name;
    std::string AdvancedFields::*field;
};
constexpr std::array<AdvancedKey, 9> kKeys{{
    {"Mode", &AdvancedFields::mode},
    {"EncodingAESKey", &AdvancedFields::encodingAesKey},
    {"AppID", &AdvancedFields::appId},
    {"CAFile", &AdvancedFields::caFile},
    {"PushType", &AdvancedFields::pushType},
    {"ApiListen", &AdvancedFields::apiListen},
    {"ApiAppID", &AdvancedFields::apiAppId},
    {"ApiSecret", &AdvancedFields::apiSecret},
    {"ApiStateFile", &AdvancedFields::apiStateFile},
}};

// A key no file holds reads as this, so an empty value stays distinguishable.
constexpr std::string_view kMissing = "\x01";

} // namespace

AdvancedFields loadAdvancedFields(const settings::SettingsLocation& location) {
    AdvancedFields fields;
    for (const auto& key : kKeys) {
        for (const auto* file : {&location.file, &location.defaults}) {
            if (file->empty()) {
                continue;
            }
            auto value = settings::readProfileString(*file, kAdvancedSection, key.name, kMissing);
            if (value != kMissing) {
                fields.*key.field = std::move(value);
                break;
            }
        }
    }
    return fields;
}

void saveAdvancedFields(const std::filesystem::path& file, const AdvancedFields& fields) {
    for (const auto& key : kKeys) {
        settings::writeProfileString(file, kAdvancedSection, key.name, fields.*key.field);
    }
}

} // namespace vantrel::ui
