#pragma once
// `--load`: many followers' platform pushes at once against the server, then what came
// back and how fast.

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/report.h"

namespace vantrel::cli {

ExitStatus runLoadTest(const SendPlan& plan, const Streams& streams);

} // namespace vantrel::cli
