// Windows whole-buffer write; write_all_posix.cpp is its POSIX counterpart.

#include "settings/write_all.h"

#include <windows.h>

#include <algorithm>

namespace vantrel::settings {

bool writeAll(NativeFile file, std::string_view contents) {
    while (!contents.empty()) {
        // WriteFile takes a DWORD length; a gigabyte at a time stays well inside it.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(static_cast<HANDLE>(file), contents.data(), piece, &written, nullptr)) {
            return false;
        }
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        contents.remove_prefix(written);
    }
    return true;
}

} // namespace vantrel::settings
