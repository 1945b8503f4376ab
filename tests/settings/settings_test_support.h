#pragma once
// Temporary folders and raw file bytes for the settings tests, on every system.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::settings::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string fileBytes(const std::filesystem::path& file);
void putFileBytes(const std::filesystem::path& file, std::string_view bytes);

// Sets the last write time of a file or a folder to `age` ago. MinGW's
// std::filesystem::last_write_time cannot change a folder's.
void setAge(const std::filesystem::path& path, std::chrono::minutes age);

} // namespace vantrel::settings::test
