#pragma once
// One run of vantrel-send: hands the plan to the mode it asks for (a scenario, a load
// test, or single sends) and reports on the two streams.

#include "cli/common/command_line.h"
#include "cli/common/exit_status.h"
#include "cli/common/report.h"

namespace vantrel::cli {

ExitStatus runCommand(const SendPlan& plan, const Streams& streams);

} // namespace vantrel::cli
