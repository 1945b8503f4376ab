#include "cli/api/stop_signal.h"

#include <windows.h>

#include <atomic>
#include <thread>

namespace vantrel::cli::api {
namespace {

std::atomic<bool> stopAsked{false};

BOOL WINAPI onConsoleEvent(DWORD) {
    stopAsked = true;
    return TRUE;
}

} // namespace

void prepareStopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void waitForStop(std::optional<std::chrono::seconds> limit) {
    const auto end =
        std::chrono::steady_clock::now() + limit.value_or(std::chrono::hours(24 * 365));
    while (!stopAsked && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace vantrel::cli::api
