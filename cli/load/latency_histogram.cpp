#include "cli/load/latency_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vantrel::cli {

namespace {

// Values below this each have a bucket; above it, each power of two has kHalf buckets.
constexpr std::uint64_t kExact = 2048;
constexpr std::uint64_t kHalf = kExact / 2;
constexpr int kExactBits = 11; // bit width of kExact - 1

} // namespace

LatencyHistogram::LatencyHistogram() : counts_(bucketOf(kLongestMicroseconds) + 1, 0) {}

std::size_t LatencyHistogram::bucketOf(std::uint64_t micros) {
    if (micros < kExact) {
        return static_cast<std::size_t>(micros);
    }
    const int shift = static_cast<int>(std::bit_width(micros)) - kExactBits;
    const std::uint64_t top = micros >> shift; // kHalf to kExact - 1
    return static_cast<std::size_t>(kExact + static_cast<std::uint64_t>(shift - 1) * kHalf +
                                    (top - kHalf));
}

std::uint64_t LatencyHistogram::highestIn(std::size_t bucket) {
    if (bucket < kExact) {
        return bucket;
    }
    const std::uint64_t above = bucket - kExact;
    const int shift = static_cast<int>(above / kHalf) + 1;
    const std::uint64_t top = above % kHalf + kHalf;
    return ((top + 1) << shift) - 1;
}

void LatencyHistogram::record(std::chrono::microseconds latency) {
    const auto micros = static_cast<std::uint64_t>(std::max<std::int64_t>(0, latency.count()));
    ++counts_[bucketOf(std::min(micros, kLongestMicroseconds))];
    ++count_;
    max_ = std::max(max_, micros);
}

void LatencyHistogram::add(const LatencyHistogram& other) {
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        counts_[i] += other.counts_[i];
    }
    count_ += other.count_;
    max_ = std::max(max_, other.max_);
}

std::chrono::microseconds LatencyHistogram::percentile(double share) const {
    if (count_ == 0) {
        return {};
    }
    const auto rank = std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(std::ceil(share * static_cast<double>(count_))), 1, count_);
    if (rank == count_) {
        return max(); // kept exactly, even past the last bucket
    }
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < counts_.size(); ++bucket) {
        seen += counts_[bucket];
        if (seen >= rank) {
            return std::chrono::microseconds(std::min(highestIn(bucket), max_));
        }
    }
    return max();
}

} // namespace vantrel::cli
