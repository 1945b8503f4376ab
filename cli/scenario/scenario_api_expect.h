#pragma once
// What a step expects the server to do through the local API after its push (a
// customer-service message, a template message, a menu), waited for and judged: each
// shortfall says what was expected and which calls the server made instead.

#include "cli/scenario/scenario.h"
#include "cli/scenario/scenario_api.h"
#include "cli/scenario/scenario_expect.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::cli {

// Where a step's calls start: after call `mark`, the push sent at `sent` (steady clock)
// and `sentAtMs` (the API's clock, milliseconds since the Unix epoch).
struct StepApiMark {
    std::int64_t mark = 0;
    std::chrono::steady_clock::time_point sent;
    std::int64_t sentAtMs = 0;
};

// One call as a step shows it: "+0.120 s POST /cgi-bin/message/custom/send -> 0 {...}",
// its query and body as the call log keeps them (secrets and access_token blanked).
std::string apiCallLine(const platform::api::CallRecord& call, std::int64_t sentAtMs);

// Waits until each expectation is met or its time has passed; each shortfall.
std::vector<std::string> awaitApiExpectations(const ApiExpectation& expect, ScenarioApiLink& api,
                                              const StepApiMark& from, const Variables& variables);

} // namespace vantrel::cli
