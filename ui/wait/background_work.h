#pragma once
// Work that must not hold a window up, on a thread of its own, as a download handler
// runs: it starts at once, cancel() ends it, and all it has to say reaches the owner's
// thread through queued calls, the last one `finished`. Its thread is always joined,
// never left behind: an object that goes while its work runs cancels it and waits, and
// since the client's network waits watch the cancel (net/cancellation.h) that wait is
// short.

#include "net/cancellation.h"

#include <QObject>

#include <functional>
#include <thread>

namespace vantrel::ui {

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // Runs on the worker thread; the exchanges it makes take `cancel`
    // (net::HttpClient::setCancellation), and it reports through report().
    using Work = std::function<void(BackgroundWork& self, const net::Cancellation& cancel)>;

    explicit BackgroundWork(Work work, QObject* parent = nullptr);
    ~BackgroundWork() override;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Owner's thread. Wakes the work's network wait; nothing it reports afterwards is
    // delivered, `finished` excepted.
    void cancel();
    bool cancelled() const { return cancel_.cancelled(); }
    bool running() const { return running_; }

    // Worker thread: `step` runs on the owner's thread, in the order reported, unless
    // the work has been cancelled by then.
    void report(std::function<void()> step);

signals:
    // Once, on the owner's thread, when the work has returned and its thread is joined.
    void finished();

private:
    void end();

    net::Cancellation cancel_;
    bool running_ = true;
    std::thread thread_; // last: started once the rest is in place
};

} // namespace vantrel::ui
