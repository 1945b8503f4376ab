#pragma once
// A scenario's results for people (one line a step on stdout, what went wrong under a
// failed one) and for CI (JUnit XML: a testsuite a scenario, a testcase a step).

#include "cli/scenario/scenario_run.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::cli {

void printScenarioStart(const Scenario& scenario, std::ostream& out);
// "PASS  name  12.3 ms", and under a step that did not pass: each shortfall, the reply
// and the request that was sent. Server text has its controls made visible.
void printStep(const StepResult& step, std::ostream& out);
void printScenarioEnd(const ScenarioResult& result, std::ostream& out);

// Writes `results` to `path`; says why not when it cannot.
std::optional<std::string> writeJUnit(const std::vector<ScenarioResult>& results,
                                      const std::string& path);

} // namespace vantrel::cli
