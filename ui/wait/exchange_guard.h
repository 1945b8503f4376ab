#pragma once
// The window's guard around network exchanges. While one waits (see InputFreeWait),
// events that may not run in its middle (a close, the pointer entering or leaving the
// banner label) are put off; once the last exchange has ended and the handler that
// started it has returned, they are replayed: the hover first, then the close.

#include "net/cancellation.h"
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

    // Runs `work` on a thread of its own (BackgroundWork) while the window waits here,
    // painting but taking no input; returns once that thread is joined. What the client's
    // runner does.
    void run(const std::function<void(const net::Cancellation& cancel)>& work);

    // Waits until `finished()`, looked at again on each wake() (any thread).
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
