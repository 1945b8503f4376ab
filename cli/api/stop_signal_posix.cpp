#include "cli/api/stop_signal.h"

#include <csignal>
#include <ctime>

namespace vantrel::cli::api {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

void prepareStopSignals() {
    const auto set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void waitForStop(std::optional<std::chrono::seconds> limit) {
    const auto set = stopSignals();
    if (!limit) {
        int signal = 0;
        sigwait(&set, &signal);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + *limit;
    while (true) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        timespec wait{};
        wait.tv_sec = static_cast<time_t>(seconds.count());
        wait.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
        if (sigtimedwait(&set, nullptr, &wait) > 0) {
            return;
        }
    }
}

} // namespace vantrel::cli::api
