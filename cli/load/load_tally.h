#pragma once
// What a load run found, kept in fixed memory however long it runs: the outcomes by
// kind, the transport failures by reason, and the latencies in a histogram.

#include "cli/load/latency_histogram.h"
#include "cli/load/load_timeline.h"
#include "net/http_client.h"

#include <QJsonObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::cli {

class LoadTally {
public:
    // `at`: when it finished, from the run's start, for the run second by second.
    void add(const net::HttpOutcome& outcome, std::chrono::microseconds latency,
             std::chrono::microseconds at = {});
    // Another tally's pushes, as if they had been added here.
    void add(const LoadTally& other);

    std::uint64_t sent() const { return sent_; }
    std::uint64_t replies() const { return replies_; }     // a reply with content
    std::uint64_t noContent() const { return noContent_; } // empty, or "success"
    std::uint64_t serverErrors() const { return serverErrors_; }
    std::uint64_t failures() const; // no status at all
    std::uint64_t failures(net::TransportError error) const;
    // Slower than the platform waits: a reply after its 5 s, or none within the limit.
    std::uint64_t overDeadline() const { return overDeadline_; }
    // Latencies of every push that got a status or ran out of time.
    const LatencyHistogram& latency() const { return latency_; }
    const LoadTimeline& timeline() const { return timeline_; }
    // One example of the failures of each kind that came, by name.
    std::vector<std::pair<std::string, std::string>> failureExamples() const;

    // The summary, one line each, UTF-8. `rate` 0: closed loop.
    std::vector<std::string> summary(double rate, std::chrono::microseconds elapsed,
                                     int connections, std::uint64_t opened) const;
    QJsonObject json(double rate, std::chrono::microseconds elapsed, int connections,
                     std::uint64_t opened) const;
    // The live line: pushes so far, failures, p99 so far.
    std::string progress(std::chrono::microseconds elapsed) const;

private:
    void record(LoadOutcome outcome, std::chrono::microseconds latency,
                std::chrono::microseconds at);

    static constexpr std::size_t kErrors = static_cast<std::size_t>(net::TransportError::Tls) + 1;

    std::uint64_t sent_ = 0;
    std::uint64_t replies_ = 0;
    std::uint64_t noContent_ = 0;
    std::uint64_t serverErrors_ = 0;
    std::uint64_t overDeadline_ = 0;
    std::array<std::uint64_t, kErrors> failures_{};
    std::array<std::string, kErrors> firstReason_; // one example of each, not one per push
    LatencyHistogram latency_;
    LoadTimeline timeline_;
};

// "timeout", "connection-refused", ...: a failure's name in the JSON summary.
std::string_view failureName(net::TransportError error);

} // namespace vantrel::cli
