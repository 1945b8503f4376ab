#pragma once
// How much memory this process holds in RAM, for tests that check it stays bounded.

#include <cstddef>

namespace vantrel::testing {

std::size_t residentBytes();

} // namespace vantrel::testing
