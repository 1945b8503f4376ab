#pragma once
// `--report FILE.html`: a load run as one self-contained page, its charts inline SVG drawn
// here, nothing fetched from anywhere. Every text from outside (the URL, what servers
// said) is escaped; the token and the EncodingAESKey are never given to it.

#include "cli/load/load_timeline.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::cli {

struct LoadReportContent {
    using Rows = std::vector<std::pair<std::string, std::string>>; // UTF-8 label, value
    std::string title;                                             // the server's address
    Rows headline; // the big figures: pushes, per second, p50, p99...
    Rows options;  // the run's options
    Rows machine;  // where the client ran
    Rows failures; // failure name, count and an example of its reason
    std::vector<std::pair<double, std::chrono::microseconds>> percentiles; // share, latency
    const LoadTimeline* timeline = nullptr;
    std::chrono::microseconds deadline{5'000'000};
    std::chrono::microseconds elapsed{}; // the run's length: where its last slot ends
    bool openLoop = true;                // latency from the scheduled start, else from the send
};

std::string loadReportHtml(const LoadReportContent& content);

// The machine's rows: the system, its kernel, processor and cores.
LoadReportContent::Rows thisMachine();

// "<" as "&lt;" and so on: text and attribute values alike.
std::string htmlEscaped(std::string_view text);

} // namespace vantrel::cli
