// Windows process ID. The POSIX build uses process_tag_posix.cpp (getpid).

#include "platform/process_tag.h"

#include <windows.h>

namespace vantrel::platform {

std::uint32_t currentProcessTag() {
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

} // namespace vantrel::platform
