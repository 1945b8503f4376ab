#pragma once
// Temporary folders, raw file bytes and a real write failure for the settings tests.
// The tests run as root, who ignores permission bits, so a failure is made with a limit
// on file size, which binds root as well.

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/resource.h>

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

// While it lives, no file of this process can grow past `bytes`: a write beyond fails
// with EFBIG, the way a full disk fails it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace vantrel::settings::test
