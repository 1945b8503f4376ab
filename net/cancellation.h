#pragma once
// Ending an exchange from another thread, in the middle of a network wait. The client's
// waits watch it beside their socket (socket_wait_{posix,win32}.cpp), so cancel() wakes
// a wait at once instead of leaving it to run out its time limit; and no exchange begins
// once it is cancelled, so a cancelled push is never sent.

#include <atomic>
#include <cstdint>

namespace vantrel::net {

class Cancellation {
public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    // Any thread, any number of times. Lasts: every later wait ends at once too.
    void cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // What a wait adds to its poll: it turns readable on cancel() and stays so. The
    // system's own handle type (a file descriptor, a SOCKET); kNoWake when none could
    // be made, and the waits then see a cancel only when their time limit ends.
    using WakeHandle = std::intptr_t;
    static constexpr WakeHandle kNoWake = -1;
    WakeHandle wakeHandle() const { return wakeRead_; }

private:
    std::atomic<bool> cancelled_{false};
    WakeHandle wakeRead_ = kNoWake;
    WakeHandle wakeWrite_ = kNoWake;
};

} // namespace vantrel::net
