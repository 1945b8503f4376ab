// Prints MsgIds drawn from the real clock and this process's tag, one a line, as many
// as the first argument says: started twice at once, its outputs must not meet.

#include "platform/value_source.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    vantrel::platform::ValueSource values;
    for (long i = 0; i < count; ++i) {
        std::printf("%llu\n", static_cast<unsigned long long>(values.msgId()));
    }
    return 0;
}
