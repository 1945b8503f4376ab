#include "ui/wait/background_work.h"

#include <QMetaObject>

#include <utility>

namespace vantrel::ui {

BackgroundWork::BackgroundWork(Work work, QObject* parent)
    : QObject(parent), thread_([this, work = std::move(work)] {
          work(*this, cancel_);
          // Queued calls keep their order, so every report is handled before this.
          QMetaObject::invokeMethod(
              this, [this] { end(); }, Qt::QueuedConnection);
      }) {}

BackgroundWork::~BackgroundWork() {
    cancel_.cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
    // What it posted meanwhile goes with this object, unhandled.
}

void BackgroundWork::cancel() {
    cancel_.cancel();
}

void BackgroundWork::report(std::function<void()> step) {
    QMetaObject::invokeMethod(
        this,
        [this, step = std::move(step)] {
            if (!cancelled()) {
                step();
            }
        },
        Qt::QueuedConnection);
}

void BackgroundWork::end() {
    thread_.join(); // it has nothing left to do but return
    running_ = false;
    emit finished();
}

} // namespace vantrel::ui
