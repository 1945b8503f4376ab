#pragma once
// What tells this process's MsgIds from another's drawn in the same millisecond.

#include <cstdint>

namespace vantrel::platform {

// The process ID. Processes started one after the other get consecutive IDs, so the low
// bits differ between any two that could start within the same millisecond.
std::uint32_t currentProcessTag();

} // namespace vantrel::platform
