#pragma once
// One run of vantrel-send: sends what the plan says and reports on the two streams.
// stdout gets what the window's result area would show of the server's answer;
// notices, findings and latencies go to stderr.

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/report.h"

namespace vantrel::cli {

ExitStatus runSend(const SendPlan& plan, const Streams& streams);

} // namespace vantrel::cli
