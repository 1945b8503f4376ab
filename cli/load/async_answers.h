#pragma once
// For servers that answer "success" at once and the real answer later through the API:
// each push timed from its send to the first customer-service message its follower gets
// after it, in the load run's latency histogram, and those that came after the follower's
// patience (or never) counted. Safe to call from the senders and the API at once.

#include "cli/load/latency_histogram.h"

#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel::cli {

class AsyncAnswers {
public:
    using Clock = std::chrono::steady_clock;

    explicit AsyncAnswers(std::chrono::milliseconds patience) : patience_(patience) {}

    void pushed(const std::string& follower, Clock::time_point at);
    // A push of `follower` that never reached the server (its connection was refused): no
    // answer is owed for it.
    void undelivered(const std::string& follower);
    // A customer-service message the API accepted for `follower`: the answer to the oldest
    // push of theirs not yet answered.
    void answered(const std::string& follower, Clock::time_point at);
    // The run is over: pushes still waiting count as never answered.
    void finish();

    // Pushes still waiting for their answer.
    std::uint64_t waiting();
    std::uint64_t pushes() const { return pushes_; }
    std::uint64_t answers() const { return latency_.count(); }
    std::uint64_t unanswered() const { return unanswered_; }
    // Answered after the patience, or never.
    std::uint64_t late() const { return late_ + unanswered_; }
    const LatencyHistogram& latency() const { return latency_; }

    std::vector<std::string> summary() const; // UTF-8 lines
    QJsonObject json() const;

private:
    // A follower whose pushes pile up unanswered keeps this many; older ones are given up.
    static constexpr std::size_t kKeptPerFollower = 256;

    std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> waiting_;
    LatencyHistogram latency_;
    std::uint64_t pushes_ = 0;
    std::uint64_t late_ = 0;
    std::uint64_t unanswered_ = 0;
};

} // namespace vantrel::cli
