#pragma once
// vantrel-api's command line, read into what the run needs. Secrets come from the
// environment or a file, so no other local user sees them in the process list.

#include "platform/api/api_server.h"
#include "platform/api/fault_plan.h"
#include "platform/api/push_back.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli::api {

struct ApiRun {
    platform::api::ApiServerOptions server;
    platform::api::ApiSettings settings;
    std::string statePath = ":memory:";
    std::optional<std::chrono::seconds> duration; // none: until stopped
    std::vector<platform::api::FaultRule> faults;
    std::vector<std::string> followers; // known beforehand, never interacted
    platform::api::DeveloperServer developer;
    bool quiet = false;
};

struct ApiCommandLine {
    enum class Action { Run, Help, Version, UsageError } action = Action::Run;
    ApiRun run;
    std::string text; // help, or the usage error
};

using Environment = std::function<std::optional<std::string>(const char* name)>;

// `arguments` without the program name.
ApiCommandLine parseApiCommandLine(const std::vector<std::string>& arguments,
                                   const Environment& environment);

std::string apiHelp();

} // namespace vantrel::cli::api
