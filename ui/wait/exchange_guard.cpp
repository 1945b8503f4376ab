#include "ui/wait/exchange_guard.h"

#include "ui/wait/background_work.h"

#include <QMetaObject>

#include <utility>

namespace vantrel::ui {

ExchangeGuard::ExchangeGuard(Replay replay) : replay_(std::move(replay)) {}

void ExchangeGuard::run(const std::function<void(const net::Cancellation& cancel)>& work) {
    bool ended = false;
    BackgroundWork job([&work](BackgroundWork&, const net::Cancellation& cancel) { work(cancel); });
    // `finished` comes on this thread, from inside the wait below, once the thread is joined.
    QObject::connect(&job, &BackgroundWork::finished, &wait_, [this, &ended] {
        ended = true;
        wait_.wake();
    });
    wait([&ended] { return ended; });
}

void ExchangeGuard::wait(const std::function<bool()>& finished) {
    ++exchanges_;
    wait_.wait(finished);
    --exchanges_;
    if (exchanges_ == 0 && (closePutOff_ || hoverPutOff_)) {
        // After the handler that started the exchange has returned.
        QMetaObject::invokeMethod(
            &wait_, [this] { replay(); }, Qt::QueuedConnection);
    }
}

void ExchangeGuard::replay() {
    if (exchanges_ > 0) {
        return; // another exchange began first; it will come back here
    }
    if (std::exchange(hoverPutOff_, false)) {
        replay_.hover();
    }
    if (std::exchange(closePutOff_, false)) {
        replay_.close();
    }
}

} // namespace vantrel::ui
