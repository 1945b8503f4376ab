// POSIX report file replacement; report_file_win32.cpp is its Windows counterpart.

#include "cli/common/report_file.h"
#include "settings/write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::cli {

namespace {

constexpr mode_t kMostOpenMode = 0644;

ReportFileResult systemError(int error) {
    return {ReportFileFailure::SystemError, std::strerror(error)};
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

ReportFileResult replaceReportFile(const std::string& path, std::string_view contents) {
    const std::string folder = folderOf(path);
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            struct stat folderStatus {};
            if (::stat(folder.c_str(), &folderStatus) == 0 &&
                (folderStatus.st_mode & S_ISVTX) != 0) {
                return {ReportFileFailure::LinkInSharedFolder, {}};
            }
        } else if (!S_ISREG(existing.st_mode)) {
            return {ReportFileFailure::NotAFile, {}};
        }
    } else if (errno != ENOENT) {
        return systemError(errno);
    }

    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return systemError(errno);
    }
    int error = 0;
    if (::fchmod(fd, kMostOpenMode & ~currentUmask()) != 0 || !settings::writeAll(fd, contents)) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    // rename() replaces a link at `path` itself, never the file it points to.
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return systemError(error);
    }
    return {};
}

} // namespace vantrel::cli
