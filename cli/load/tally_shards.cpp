#include "cli/load/tally_shards.h"

#include <atomic>

namespace vantrel::cli {

namespace {

std::atomic<std::uint64_t> nextId{1};

} // namespace

TallyShards::TallyShards(std::size_t threads)
    : id_(nextId.fetch_add(1, std::memory_order_relaxed)), shards_(threads) {}

void TallyShards::add(const net::HttpOutcome& outcome, std::chrono::microseconds latency,
                      std::chrono::microseconds at) {
    Shard& shard = mine();
    const std::lock_guard lock(shard.mutex);
    shard.tally.add(outcome, latency, at);
}

LoadTally TallyShards::merged() const {
    LoadTally all;
    const std::lock_guard lock(shardsMutex_);
    for (const auto& shard : shards_) {
        const std::lock_guard reading(shard.mutex);
        all.add(shard.tally);
    }
    return all;
}

TallyShards::Shard& TallyShards::mine() {
    // An id, not an address: a later run's shards may sit where an earlier run's were.
    struct Cached {
        std::uint64_t owner = 0;
        Shard* shard = nullptr;
    };
    thread_local Cached cached;
    if (cached.owner != id_) {
        const std::lock_guard lock(shardsMutex_);
        if (claimed_ == shards_.size()) {
            shards_.emplace_back();
        }
        cached = {id_, &shards_[claimed_++]};
    }
    return *cached.shard;
}

} // namespace vantrel::cli
