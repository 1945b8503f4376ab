#include "settings/profile_file.h"

#include "settings/profile_format.h"
#include "settings/replace_file.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <system_error>

namespace vantrel::settings {
namespace {

std::filesystem::path fullPath(const std::filesystem::path& file) {
    std::error_code error;
    auto full = std::filesystem::absolute(file, error);
    return error ? file : full;
}

// The file's bytes; std::nullopt when it cannot be read.
std::optional<std::string> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// A link to the settings file is followed, so the file it names is the one updated.
std::filesystem::path writeTarget(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error)) {
        return file;
    }
    auto target = std::filesystem::weakly_canonical(file, error);
    return error ? file : target;
}

// Said once, on the save that tightens the mode (later saves find it 0600), on stderr:
// the window's texts stay as they are. In the window's language, like its other notices.
void sayMadePrivate(const std::filesystem::path& file) {
    std::cerr << "vantrel: " << fullPath(file).string()
              << " 保存着 Token 和 EncodingAESKey，此前其他用户也能读取；已改为只有你能读写（0600）"
              << std::endl;
}

} // namespace

SettingsWriteError::SettingsWriteError(const std::filesystem::path& file)
    : std::runtime_error("Unable to write to " + fullPath(file).string()) {}

std::string readProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view fallback) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::string(fallback);
    }
    const auto bytes = readBytes(file);
    if (!bytes) {
        return std::string(fallback);
    }
    auto value = lookUpProfileValue(*bytes, section, key, kMaxValueBytes);
    return value ? std::move(*value) : std::string(fallback);
}

void writeProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value) {
    if (!isStorableProfileValue(value)) {
        throw SettingsWriteError(file);
    }
    const auto target = writeTarget(file);
    std::error_code error;
    const auto status = std::filesystem::status(target, error);
    std::string current; // a missing file starts empty
    if (status.type() != std::filesystem::file_type::not_found) {
        // Writing over a file that cannot be read would lose its other sections.
        auto bytes = std::filesystem::is_regular_file(status) ? readBytes(target) : std::nullopt;
        if (!bytes) {
            throw SettingsWriteError(file);
        }
        current = std::move(*bytes);
    }
    const auto replaced =
        replaceFileContents(target, withProfileValue(current, section, key, value));
    if (!replaced.written) {
        throw SettingsWriteError(file);
    }
    if (replaced.madePrivate) {
        sayMadePrivate(target);
    }
}

} // namespace vantrel::settings
