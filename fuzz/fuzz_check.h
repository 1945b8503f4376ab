#pragma once
// A property a fuzz target holds its code to. A violation aborts, so libFuzzer keeps the
// input that broke it like any crash.

#include <cstdio>
#include <cstdlib>

namespace vantrel::fuzz {

inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", property);
        std::abort();
    }
}

} // namespace vantrel::fuzz
