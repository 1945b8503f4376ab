#include "ui/wait/wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <algorithm>

namespace vantrel::ui {

namespace {
const QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::registerEventType());
} // namespace

void InputFreeWait::wait(const std::function<bool()>& finished) {
    if (finished()) {
        return;
    }
    QEventLoop loop;
    waiting_.push_back({&finished, &loop});
    // A wake that came between the check above and this point is still in the queue.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(),
                                [&loop](const Waiting& w) { return w.loop == &loop; }));
}

void InputFreeWait::wake() {
    QCoreApplication::postEvent(this, new QEvent(kWake));
}

bool InputFreeWait::event(QEvent* event) {
    if (event->type() != kWake) {
        return QObject::event(event);
    }
    // An outer wait whose exchange has ended returns as soon as the inner ones have.
    for (const Waiting& w : waiting_) {
        if ((*w.finished)()) {
            w.loop->quit();
        }
    }
    return true;
}

} // namespace vantrel::ui
