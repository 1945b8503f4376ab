// POSIX folder checks; folder_access_win32.cpp is the Windows counterpart.

#include "settings/folder_access.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::settings {

bool folderIsWritable(const std::filesystem::path& folder) {
    // The effective user decides, as it does for the write itself.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool createPrivateFolder(const std::filesystem::path& folder) {
    struct stat existing {};
    if (::stat(folder.c_str(), &existing) == 0) {
        return S_ISDIR(existing.st_mode);
    }
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !createPrivateFolder(parent)) {
        return false;
    }
    // Another process may create it at the same moment; that one is as good.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace vantrel::settings
