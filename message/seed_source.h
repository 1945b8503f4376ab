#pragma once
// Where the push values' random generator takes its seed from: a counter that changes
// faster than the user can type, so two compositions in a row draw different values.

#include <cstdint>

namespace vantrel {

// Low 32 bits of the fastest counter the system offers; where that counter cannot be
// read, the milliseconds since the system started.
std::uint32_t systemSeedCounter();

} // namespace vantrel
