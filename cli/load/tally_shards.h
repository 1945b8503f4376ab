#pragma once
// A load run's tally kept by each of the engine's threads in a shard of its own, so that
// threads finishing pushes at the same moment do not queue on one lock; read merged.

#include "cli/load/load_tally.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vantrel::cli {

class TallyShards {
public:
    // Makes a shard for each of `threads` ahead: a shard is a megabyte of counters, and
    // the memory a run first touches on its own thread it pays for in page faults while
    // its first replies wait.
    explicit TallyShards(std::size_t threads = 1);
    TallyShards(const TallyShards&) = delete;
    TallyShards& operator=(const TallyShards&) = delete;

    // From any thread, several at once.
    void add(const net::HttpOutcome& outcome, std::chrono::microseconds latency,
             std::chrono::microseconds at);
    // Every shard's pushes so far in one tally, while adds go on.
    LoadTally merged() const;

private:
    struct Shard {
        mutable std::mutex mutex; // taken by its own thread, and by merged() now and then
        LoadTally tally;
    };
    Shard& mine();

    const std::uint64_t id_; // which shards a thread's cached one belongs to
    mutable std::mutex shardsMutex_;
    std::deque<Shard> shards_; // a deque: a shard never moves
    std::size_t claimed_ = 0;  // shards_ from here on belong to no thread yet
};

} // namespace vantrel::cli
