#pragma once
// Requests to end the program that come from outside the window: SIGINT, SIGTERM and
// SIGHUP on POSIX systems; Ctrl+C, Ctrl+Break and the console's close, log-off and
// shut-down events on Windows. Each becomes a call of `request` on the thread that made
// this object (the window's), from its event loop, so the program ends the way its close
// button ends it: the fields are saved first, and a failed save keeps the window open.

#include <functional>
#include <memory>

namespace vantrel::ui {

class CloseSignals {
public:
    // One at a time per process; needs the application object.
    explicit CloseSignals(std::function<void()> request);
    ~CloseSignals(); // the signals end the program again, as they did before
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vantrel::ui
