// POSIX counter for the push values' seed. The Windows build uses
// seed_source_win32.cpp instead: QueryPerformanceCounter, falling back to
// GetTickCount when the performance counter cannot be read.

#include "message/seed_source.h"

#include <ctime>

namespace vantrel {

std::uint32_t systemSeedCounter() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
        const auto nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u +
                                 static_cast<std::uint64_t>(now.tv_nsec);
        return static_cast<std::uint32_t>(nanoseconds);
    }
    // CLOCK_BOOTTIME counts from system start, like GetTickCount on Windows.
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        const auto milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                  static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
        return static_cast<std::uint32_t>(milliseconds);
    }
    return 0;
}

} // namespace vantrel
