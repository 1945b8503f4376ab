#include "cli/common/latency.h"

#include "platform/reply_check.h"

#include <algorithm>

namespace vantrel::cli {

bool overDeadline(std::chrono::microseconds latency) {
    return latency > platform::kReplyDeadline;
}

LatencySummary summarizeLatencies(std::vector<std::chrono::microseconds> latencies) {
    LatencySummary summary;
    if (latencies.empty()) {
        return summary;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto n = latencies.size();
    summary.min = latencies.front();
    summary.max = latencies.back();
    summary.median = n % 2 == 1 ? latencies[n / 2] : (latencies[n / 2 - 1] + latencies[n / 2]) / 2;
    summary.overDeadline =
        static_cast<int>(std::count_if(latencies.begin(), latencies.end(), overDeadline));
    return summary;
}

} // namespace vantrel::cli
