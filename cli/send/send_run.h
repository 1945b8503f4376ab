#pragma once
// Single sends of vantrel-send: the window's messages, the platform's pushes, the
// URL-verification handshake and the list of push types. stdout gets what the window's
// result area would show of the server's answer; notices, findings and latencies go to
// stderr.

#include "cli/common/command_line.h"
#include "cli/common/exit_status.h"
#include "cli/common/report.h"

namespace vantrel::cli {

ExitStatus runSend(const SendPlan& plan, const Streams& streams);

} // namespace vantrel::cli
