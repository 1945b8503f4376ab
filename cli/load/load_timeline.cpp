#include "cli/load/load_timeline.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vantrel::cli {

namespace {

constexpr std::uint64_t kExact = 16;

std::size_t bucketOf(std::uint64_t micros) {
    if (micros < kExact) {
        return static_cast<std::size_t>(micros);
    }
    const std::uint64_t exponent =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::bit_width(micros)) - 1, 31);
    const auto shift = exponent - 4; // 0..27
    const auto sub = std::min<std::uint64_t>((micros >> shift) - kExact, kExact - 1);
    return static_cast<std::size_t>(kExact + shift * kExact + sub);
}

std::uint64_t highestIn(std::size_t bucket) {
    if (bucket < kExact) {
        return bucket;
    }
    const auto shift = (bucket - kExact) / kExact;
    const auto sub = (bucket - kExact) % kExact;
    return ((kExact + sub + 1) << shift) - 1;
}

} // namespace

void CoarseLatencies::record(std::chrono::microseconds latency) {
    const auto micros = static_cast<std::uint64_t>(std::max<std::int64_t>(latency.count(), 0));
    ++counts_[std::min(bucketOf(micros), kBuckets - 1)];
    ++count_;
}

void CoarseLatencies::add(const CoarseLatencies& other) {
    for (std::size_t i = 0; i < kBuckets; ++i) {
        counts_[i] += other.counts_[i];
    }
    count_ += other.count_;
}

std::chrono::microseconds CoarseLatencies::percentile(double share) const {
    if (count_ == 0) {
        return {};
    }
    const auto rank =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(
                                       std::clamp(share, 0.0, 1.0) * static_cast<double>(count_))));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBuckets; ++i) {
        seen += counts_[i];
        if (seen >= rank) {
            return std::chrono::microseconds(static_cast<std::int64_t>(highestIn(i)));
        }
    }
    return std::chrono::microseconds(static_cast<std::int64_t>(highestIn(kBuckets - 1)));
}

std::uint64_t LoadTimeline::Slot::total() const {
    std::uint64_t sum = 0;
    for (const auto count : outcomes) {
        sum += count;
    }
    return sum;
}

// All the room up front: a long run neither grows nor moves it.
LoadTimeline::LoadTimeline() : slots_(kSlots) {}

void LoadTimeline::add(std::chrono::microseconds at, LoadOutcome outcome, bool overDeadline,
                       std::chrono::microseconds latency, bool latencyCounts) {
    const auto second = std::max<std::int64_t>(at.count(), 0) / 1'000'000;
    while (second / width_ >= static_cast<std::int64_t>(kSlots)) {
        fold();
    }
    const auto index = static_cast<std::size_t>(second / width_);
    auto& slot = slots_[index];
    ++slot.outcomes[static_cast<std::size_t>(outcome)];
    slot.overDeadline += overDeadline ? 1u : 0u;
    if (latencyCounts) {
        slot.latencies.record(latency);
    }
    used_ = std::max(used_, index + 1);
}

void LoadTimeline::add(const LoadTimeline& other) {
    // Slot lengths are powers of two seconds: once this one's are as long, each of the
    // other's slots falls wholly within one of these.
    while (width_ < other.width_) {
        fold();
    }
    for (std::size_t i = 0; i < other.used_; ++i) {
        const auto index =
            static_cast<std::size_t>(static_cast<std::int64_t>(i) * other.width_ / width_);
        const Slot& from = other.slots_[i];
        Slot& into = slots_[index];
        for (std::size_t k = 0; k < kLoadOutcomes; ++k) {
            into.outcomes[k] += from.outcomes[k];
        }
        into.overDeadline += from.overDeadline;
        into.latencies.add(from.latencies);
        used_ = std::max(used_, index + 1);
    }
}

void LoadTimeline::fold() {
    for (std::size_t i = 0; i < kSlots / 2; ++i) {
        Slot merged = slots_[2 * i];
        const Slot& next = slots_[2 * i + 1];
        for (std::size_t k = 0; k < kLoadOutcomes; ++k) {
            merged.outcomes[k] += next.outcomes[k];
        }
        merged.overDeadline += next.overDeadline;
        merged.latencies.add(next.latencies);
        slots_[i] = merged;
    }
    std::fill(slots_.begin() + kSlots / 2, slots_.end(), Slot{});
    width_ *= 2;
    used_ = (used_ + 1) / 2;
}

} // namespace vantrel::cli
