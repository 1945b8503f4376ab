// POSIX file replacement. A Windows build does the same with CreateFileW on a name from
// GetTempFileNameW in the same folder, WriteFile, FlushFileBuffers and
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); a new file there gets an
// owner-only DACL in place of mode 0600.

#include "settings/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::settings {
namespace {

constexpr mode_t kNewFileMode = 0600; // the file holds the token

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself survive a power cut; the file's contents are already safe, so
// a folder that cannot be synced is no failure.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool replaceFileContents(const std::filesystem::path& file, std::string_view contents) {
    struct stat existing {};
    mode_t mode = kNewFileMode;
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            return false;
        }
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return false;
    }

    const auto folder = file.parent_path();
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0;
    if (ok && exists && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Only the superuser may hand a file to another owner; the file then becomes the
        // writer's, with the old permissions.
    }
    ok = ok && writeAll(fd, contents) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

} // namespace vantrel::settings
