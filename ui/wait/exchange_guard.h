#pragma once
// The window's guard around network exchanges. While one waits (see InputFreeWait),
// events that may not run in its middle (a close, the pointer entering or leaving the
// banner label) are put off; once the last exchange has ended and the handler that
// started it has returned, they are replayed: the hover first, then the close.

#include "ui/wait/wait.h"

#include <functional>

namespace vantrel::ui {

class ExchangeGuard {
public:
    struct Replay {
        std::function<void()> hover; // bring the banner in line with the pointer
        std::function<void()> close; // ask the window to close again
    };
    explicit ExchangeGuard(Replay replay);

    // The client's waiter and its finished notice (any thread).
    void wait(const std::function<bool()>& finished);
    void wake() { wait_.wake(); }

    bool inExchange() const { return exchanges_ > 0; }
    void putOffClose() { closePutOff_ = true; }
    void putOffHover() { hoverPutOff_ = true; }

private:
    void replay();

    Replay replay_;
    InputFreeWait wait_; // also the context the replay is queued on
    int exchanges_ = 0;
    bool closePutOff_ = false;
    bool hoverPutOff_ = false;
};

} // namespace vantrel::ui
