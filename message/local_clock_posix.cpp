// POSIX local time for the push values. The Windows build uses local_clock_win32.cpp
// instead: GetLocalTime.

#include "message/local_clock.h"

#include <ctime>

namespace vantrel {

LocalTimeFields localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return {};
    }
    return {local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace vantrel
