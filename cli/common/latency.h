#pragma once
// Round-trip times of a run of sends, measured against the platform's deadline.

#include <chrono>
#include <vector>

namespace vantrel::cli {

struct LatencySummary {
    std::chrono::microseconds min{};
    std::chrono::microseconds median{}; // mean of the middle two for an even count
    std::chrono::microseconds max{};
    int overDeadline = 0;
};

bool overDeadline(std::chrono::microseconds latency);
// Empty input gives all zeros.
LatencySummary summarizeLatencies(std::vector<std::chrono::microseconds> latencies);

} // namespace vantrel::cli
