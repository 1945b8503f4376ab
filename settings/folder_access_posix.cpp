// POSIX folder checks. A Windows build asks by creating and deleting a file in the folder
// (CreateFileW with FILE_FLAG_DELETE_ON_CLOSE), since the folder's ACL alone does not tell
// whether a write would be redirected; it creates the folders with CreateDirectoryW and
// the default per-user ACL of the profile folder.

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
