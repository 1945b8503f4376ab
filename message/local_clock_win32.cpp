// Windows local time for the push values; local_clock_posix.cpp is the POSIX one.

#include "message/local_clock.h"

#include <windows.h>

namespace vantrel {

LocalTimeFields localTimeNow() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wDay, local.wHour, local.wMinute, local.wSecond};
}

} // namespace vantrel
