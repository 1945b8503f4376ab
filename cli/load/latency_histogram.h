#pragma once
// Latencies of a run of any length in fixed memory: log-linear buckets, exact below
// 2048 µs and within 1 part in 1024 (three significant digits) above, up to an hour.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel::cli {

class LatencyHistogram {
public:
    static constexpr std::uint64_t kLongestMicroseconds =
        3'600'000'000; // an hour; longer counts as it

    LatencyHistogram();

    void record(std::chrono::microseconds latency);
    void add(const LatencyHistogram& other);

    std::uint64_t count() const { return count_; }
    std::chrono::microseconds max() const { return std::chrono::microseconds(max_); }
    // The latency `share` (0 to 1) of the recorded ones do not exceed, as the sorted list's
    // element at rank ceil(share * count) is, rounded up within its bucket; 0 when empty.
    std::chrono::microseconds percentile(double share) const;

private:
    static std::size_t bucketOf(std::uint64_t micros);
    static std::uint64_t highestIn(std::size_t bucket);

    std::vector<std::uint64_t> counts_;
    std::uint64_t count_ = 0;
    std::uint64_t max_ = 0;
};

} // namespace vantrel::cli
