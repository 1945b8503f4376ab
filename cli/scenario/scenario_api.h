#pragma once
// The platform's API beside a scenario: started in-process for the run (the server's own
// pushes go to the scenario's server, faults are set step by step, QR codes are scanned),
// or a running vantrel-api reached through its state file, which the run shares: each push
// the scenario sends is noted in it and the server's calls are read back from it.

#include "cli/scenario/scenario.h"
#include "platform/api/api_state.h"
#include "platform/api/push_back.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

class ScenarioApiLink {
public:
    // Nothing, and why, when the API cannot start or the state file cannot be opened.
    static std::unique_ptr<ScenarioApiLink>
    open(const ScenarioApi& api, const platform::api::DeveloperServer& server, std::string& error);
    virtual ~ScenarioApiLink() = default;

    // What the server's SDK takes as its API base; empty when attached.
    virtual std::string baseUrl() const = 0;
    // A push the scenario sends (its XML before encryption): the follower interacted.
    virtual void notePush(const std::string& pushXml) = 0;
    // Calls after `afterId`, oldest first.
    virtual std::vector<platform::api::CallRecord> callsAfter(std::int64_t afterId) = 0;
    // Returns when a call after `afterId` may have come, or at `until`.
    virtual void waitForCall(std::int64_t afterId, std::chrono::steady_clock::time_point until) = 0;
    virtual std::optional<std::string> menu() = 0;

    // In-process only (the file reader refuses these steps with an attached API).
    virtual void setFaults(const std::vector<platform::api::FaultRule>& rules) = 0;
    // Empty, or why the code cannot be scanned.
    virtual std::string scan(const std::string& ticket, const std::string& openid) = 0;
    virtual void drainPushes() = 0;
    // The follower's last act moved past the 48 hours, as if they had been silent since.
    virtual void closeWindow(const std::string& openid) = 0;

    // The newest call's id, so a step sees only the calls made after its push.
    std::int64_t lastCallId();

protected:
    std::int64_t seen_ = 0;
};

} // namespace vantrel::cli
