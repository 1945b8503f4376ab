#pragma once
// Waiting for the user to stop vantrel-api (Ctrl+C, SIGTERM from a CI step), or for its
// time to run out. One small file per system.

#include <chrono>
#include <optional>

namespace vantrel::cli::api {

// Before any thread starts, so every thread leaves the stop signals to the waiter.
void prepareStopSignals();
// Returns when a stop signal came or `limit` passed.
void waitForStop(std::optional<std::chrono::seconds> limit);

} // namespace vantrel::cli::api
