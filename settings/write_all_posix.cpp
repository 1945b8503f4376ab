// POSIX whole-buffer write; write_all_win32.cpp is its Windows counterpart.

#include "settings/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace vantrel::settings {

bool writeAll(NativeFile file, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(file, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace vantrel::settings
