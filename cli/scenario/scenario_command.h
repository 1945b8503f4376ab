#pragma once
// `--scenario FILE...`: each file read, its steps run and reported, and JUnit XML
// written for CI when asked.

#include "cli/common/command_line.h"
#include "cli/common/exit_status.h"
#include "cli/common/report.h"

namespace vantrel::cli {

// 0 every step passed, 1 a step failed, 2 a scenario could not run (a mistake in its
// file, an unreachable server, a JUnit file that cannot be written).
ExitStatus runScenarios(const SendPlan& plan, const Streams& streams);

} // namespace vantrel::cli
