// Linux: writing 5 to /proc/self/clear_refs sets VmHWM (the peak) back to VmRSS. The
// Windows counterpart, PeakWorkingSetSize, cannot be set back, so it has no mark.

#include "peak_memory.h"

#include <fstream>
#include <string>

namespace vantrel::testing {

namespace {

std::size_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == field + ":") {
            std::size_t kibibytes = 0;
            status >> kibibytes;
            return kibibytes * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

} // namespace

std::optional<std::size_t> markPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush)) {
        return std::nullopt;
    }
    return statusBytes("VmRSS");
}

std::size_t peakResidentBytes() {
    return statusBytes("VmHWM");
}

} // namespace vantrel::testing
