#pragma once
// The value source the platform tests compose with: a clock stopped at
// 2024-04-25 09:15:04.123 UTC, random bits that are all zero and process tag 7, so
// every push comes out byte for byte the same.

#include "platform/value_source.h"

#include <cstdint>

namespace vantrel::platform::testing {

inline constexpr std::int64_t kFixedMilliseconds = 1'714'036'504'123;
// (kFixedMilliseconds - 2020-01-01 in ms) << 22 | 7 << 10: the first MsgId drawn.
inline constexpr char kFirstMsgId[] = "571262963801922560";

inline ValueSource fixedValues() {
    return ValueSource([] { return kFixedMilliseconds; }, [] { return std::uint64_t{0}; }, 7);
}

} // namespace vantrel::platform::testing
