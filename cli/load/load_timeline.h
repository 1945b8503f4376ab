#pragma once
// A load run second by second in fixed memory whatever its length: a fixed number of
// slots, each a second at first; when a run outlasts them, neighbours merge and each slot
// covers twice as long. Each slot counts the outcomes by kind and keeps its latencies in
// coarse buckets (within 1 part in 16), enough for a chart's p50 and p99.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel::cli {

enum class LoadOutcome { Reply, NoContent, ServerError, Failure };
inline constexpr std::size_t kLoadOutcomes = 4;

class CoarseLatencies {
public:
    void record(std::chrono::microseconds latency);
    void add(const CoarseLatencies& other);
    std::uint64_t count() const { return count_; }
    // The highest latency of the bucket holding rank ceil(share * count); 0 when empty.
    std::chrono::microseconds percentile(double share) const;

private:
    static constexpr std::size_t kBuckets = 16 + 28 * 16; // up to 2^32 µs, over an hour
    std::array<std::uint32_t, kBuckets> counts_{};
    std::uint64_t count_ = 0;
};

class LoadTimeline {
public:
    static constexpr std::size_t kSlots = 300;

    struct Slot {
        std::array<std::uint64_t, kLoadOutcomes> outcomes{};
        std::uint64_t overDeadline = 0;
        CoarseLatencies latencies;
        std::uint64_t total() const;
    };

    LoadTimeline();

    // A push that finished `at` after the run's start. Its latency counts only when
    // `latencyCounts`: a refused connection says nothing of how fast the server answers.
    void add(std::chrono::microseconds at, LoadOutcome outcome, bool overDeadline,
             std::chrono::microseconds latency, bool latencyCounts);
    // Another timeline's pushes, each in the slot of its second here.
    void add(const LoadTimeline& other);

    std::chrono::seconds slotLength() const { return std::chrono::seconds(width_); }
    std::size_t used() const { return used_; } // slots up to the last one with a push
    const Slot& slot(std::size_t index) const { return slots_[index]; }

private:
    void fold();

    std::vector<Slot> slots_;
    std::int64_t width_ = 1; // seconds a slot covers
    std::size_t used_ = 0;
};

} // namespace vantrel::cli
