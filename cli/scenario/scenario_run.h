#pragma once
// Runs a scenario's steps in order against its server: each step's push sent (and sent
// again for retry:), its reply read as the platform reads it and judged, its captures
// kept for the steps after it.

#include "cli/common/report.h"
#include "cli/scenario/scenario.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

enum class StepVerdict {
    Passed,
    Failed,  // the server answered, not as expected
    Error,   // the step could not run: the server is unreachable
    Skipped, // an earlier step left it unable to run
};

struct StepResult {
    std::string name;
    int line = 0;
    StepVerdict verdict = StepVerdict::Passed;
    std::chrono::microseconds time{};
    // Failed: each shortfall; Error and Skipped: why. UTF-8, may quote the server.
    std::vector<std::string> failures;
    std::vector<std::string> notes; // what did not fail the step but is worth knowing
    std::string reply;              // the reply judged (decrypted when it was encrypted)
    std::string request;            // the request bytes of the first delivery
    std::string plainPush;          // the push before encryption, when it was encrypted
    // The local API's calls made while the step ran, as apiCallLine shows them.
    std::vector<std::string> apiCalls;
};

struct ScenarioResult {
    std::string name;
    std::string file;
    std::optional<ScenarioError> fileError; // the file could not be read: nothing ran
    std::vector<StepResult> steps;
    std::string started; // UTC, "2026-12-15T08:40:00"
    std::chrono::microseconds time{};
};

// `stepDone` sees each step as it ends, so a long scenario shows progress.
ScenarioResult runScenario(const Scenario& scenario, const Report& report,
                           const std::function<void(const StepResult&)>& stepDone);

} // namespace vantrel::cli
