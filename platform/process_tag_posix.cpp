// POSIX process ID. The Windows build uses process_tag_win32.cpp (GetCurrentProcessId).

#include "platform/process_tag.h"

#include <unistd.h>

namespace vantrel::platform {

std::uint32_t currentProcessTag() {
    return static_cast<std::uint32_t>(getpid());
}

} // namespace vantrel::platform
