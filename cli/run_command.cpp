#include "cli/run_command.h"

#include "cli/load/load_run.h"
#include "cli/scenario/scenario_command.h"
#include "cli/send/send_run.h"

namespace vantrel::cli {

ExitStatus runCommand(const SendPlan& plan, const Streams& streams) {
    if (!plan.scenarioFiles.empty()) {
        return runScenarios(plan, streams);
    }
    // Listing the push types answers without a server, whatever else was asked; without a
    // server the single send says so.
    if (plan.load.enabled && plan.platform.typeName != "list" && !plan.url.empty()) {
        return runLoadTest(plan, streams);
    }
    return runSend(plan, streams);
}

} // namespace vantrel::cli
