#pragma once
// `--load`: many followers' platform pushes at once against the server, then what came
// back and how fast.

#include "cli/common/command_line.h"
#include "cli/common/exit_status.h"
#include "cli/common/report.h"

namespace vantrel::cli {

ExitStatus runLoadTest(const SendPlan& plan, const Streams& streams);

} // namespace vantrel::cli
