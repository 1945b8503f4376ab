// Windows folder checks, the counterpart of folder_access_posix.cpp. A folder's ACL alone
// does not tell whether a write would succeed (or be redirected by the system for a
// legacy program), so the check creates a file there and lets the system delete it.

#include "settings/folder_access.h"

#include <windows.h>

#include <string>

namespace vantrel::settings {

bool folderIsWritable(const std::filesystem::path& folder) {
    const std::wstring probe =
        (folder / (L".vantrel-write-check-" + std::to_wstring(::GetCurrentProcessId()))).wstring();
    const HANDLE handle =
        ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

bool createPrivateFolder(const std::filesystem::path& folder) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !createPrivateFolder(parent)) {
        return false;
    }
    // The per-user profile folder's inherited ACL already keeps other users out.
    return ::CreateDirectoryW(folder.c_str(), nullptr) != 0 ||
           ::GetLastError() == ERROR_ALREADY_EXISTS;
}

} // namespace vantrel::settings
