#pragma once
// The most memory this process has held in RAM since a mark, for tests that check a step
// takes memory in proportion to its input.

#include <cstddef>
#include <optional>

namespace vantrel::testing {

// Sets the peak back to what the process holds now and returns that; nothing where the
// system keeps no peak that can be set back.
std::optional<std::size_t> markPeakResident();
// The peak since the last mark.
std::size_t peakResidentBytes();

} // namespace vantrel::testing
