// Windows counter for the push values' seed; seed_source_posix.cpp is the POSIX one.

#include "message/seed_source.h"

#include <windows.h>

namespace vantrel {

std::uint32_t systemSeedCounter() {
    LARGE_INTEGER counter{};
    if (QueryPerformanceCounter(&counter)) {
        return static_cast<std::uint32_t>(counter.QuadPart);
    }
    return static_cast<std::uint32_t>(GetTickCount());
}

} // namespace vantrel
