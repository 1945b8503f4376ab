// Linux: the resident page count from /proc/self/statm. The Windows counterpart is
// GetProcessMemoryInfo's WorkingSetSize.

#include "resident_memory.h"

#include <fstream>
#include <unistd.h>

namespace vantrel::testing {

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t totalPages = 0;
    std::size_t residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace vantrel::testing
