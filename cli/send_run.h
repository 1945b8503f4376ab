#pragma once
// One run of vantrel-send: sends what the plan says and reports on the two streams.
// stdout gets what the window's result area would show of the server's answer;
// notices, findings and latencies go to stderr.

#include "cli/command_line.h"
#include "cli/exit_status.h"

#include <ostream>

namespace vantrel::cli {

struct Streams {
    std::ostream& out;
    std::ostream& err;
    // A reply shown on a terminal has its controls made visible; piped, it is exact.
    bool outIsTerminal = false;
};

ExitStatus runSend(const SendPlan& plan, const Streams& streams);

} // namespace vantrel::cli
