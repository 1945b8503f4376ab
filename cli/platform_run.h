#pragma once
// `--platform`: the platform's own pushes, request and clock, and what it makes of the
// reply, encrypted replies included.

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/report.h"

#include <ostream>

namespace vantrel::cli {

ExitStatus sendPlatformPushes(const SendPlan& plan, const Report& report);

// `--type list`: every push type by group, with its elements and their options.
void listPushTypes(std::ostream& out);

} // namespace vantrel::cli
