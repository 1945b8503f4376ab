// POSIX file replacement; replace_file_win32.cpp is its Windows counterpart.

#include "settings/replace_file.h"
#include "settings/write_all.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::settings {
namespace {

constexpr mode_t kFileMode = 0600; // the file holds the token and the key

// mkstemp replaces these with letters and digits.
constexpr std::string_view kUniqueTail = "XXXXXX";
constexpr std::chrono::seconds kStaleAfter = std::chrono::minutes(10);

// The temporary files of `file` are named ".<file name>.<six letters or digits>".
std::string temporaryPrefix(const std::filesystem::path& file) {
    return "." + file.filename().string() + ".";
}

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isTemporaryName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kUniqueTail.size() && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       isAsciiAlphanumeric);
}

// A save killed between creating its temporary file and renaming it leaves that file
// behind, with the token in it. The next save removes such files: our own name pattern,
// a regular file, the same owner, and untouched for ten minutes.
//
// No lock is needed. A live save holds its temporary file only for one write, flush and
// rename, and the name is fresh from mkstemp, so a file of the pattern unchanged for ten
// minutes belongs to a save that is gone. Were a save ever stalled that long (a hung
// disk), removing its file only makes its rename fail: that save reports the usual write
// error and the settings file stays as it was. Other users' files are not ours to remove,
// even in a folder we share. Every step here is best effort: a save never fails for it.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) {
        return;
    }
    const int folderFd = ::dirfd(listing);
    const std::time_t staleBefore = std::time(nullptr) - kStaleAfter.count();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        struct stat status {};
        if (!isTemporaryName(name, prefix) ||
            ::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            status.st_mtime < staleBefore) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
    ::closedir(listing);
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

Replacement replaceFileContents(const std::filesystem::path& file, std::string_view contents) {
    struct stat existing {};
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            return {};
        }
    } else if (errno != ENOENT) {
        return {};
    }

    const auto folder = file.parent_path();
    const std::string prefix = temporaryPrefix(file);
    removeStaleTemporaries(folder, prefix);
    std::string temporary = (folder / (prefix + std::string(kUniqueTail))).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return {};
    }
    bool ok = ::fchmod(fd, kFileMode) == 0;
    if (ok && exists && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        // Only the superuser may hand a file to another owner; the file then becomes the
        // writer's.
    }
    ok = ok && writeAll(fd, contents) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return {};
    }
    syncFolder(folder);
    return {.written = true, .madePrivate = exists && (existing.st_mode & 077) != 0};
}

} // namespace vantrel::settings
