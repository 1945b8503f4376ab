// The console control handler runs on a thread of its own; it hands the request to the
// window's thread through the event loop. For the console's close, log-off and shut-down
// events Windows ends the process as soon as the handler returns, so the handler waits
// (within the few seconds Windows allows) until the request has run and the save is done.

#include "ui/program/close_signals.h"

#include <QObject>

#include <stdexcept>

#include <windows.h>

namespace vantrel::ui {

namespace {

// Windows gives a handler about five seconds for these before it ends the process.
constexpr DWORD kEndingGraceMs = 4'500;

struct Watch {
    std::function<void()> request;
    QObject receiver;         // lives on the window's thread
    HANDLE handled = nullptr; // set once a request has run
};
Watch* gWatch = nullptr;

bool endsTheProcess(DWORD type) {
    return type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI onConsoleEvent(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && !endsTheProcess(type)) {
        return FALSE;
    }
    Watch* watch = gWatch;
    ::ResetEvent(watch->handled);
    QMetaObject::invokeMethod(
        &watch->receiver,
        [watch] {
            watch->request();
            ::SetEvent(watch->handled);
        },
        Qt::QueuedConnection);
    if (endsTheProcess(type)) {
        ::WaitForSingleObject(watch->handled, kEndingGraceMs);
    }
    return TRUE;
}

} // namespace

struct CloseSignals::State {
    Watch watch;
};

CloseSignals::CloseSignals(std::function<void()> request) : state_(std::make_unique<State>()) {
    if (gWatch != nullptr) {
        throw std::logic_error("close signals: one watcher per process");
    }
    state_->watch.request = std::move(request);
    state_->watch.handled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state_->watch.handled == nullptr) {
        throw std::runtime_error("close signals: no event for the console handler");
    }
    gWatch = &state_->watch;
    if (!::SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        gWatch = nullptr;
        ::CloseHandle(state_->watch.handled);
        throw std::runtime_error("close signals: the console handler was refused");
    }
}

CloseSignals::~CloseSignals() {
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    gWatch = nullptr;
    ::CloseHandle(state_->watch.handled);
}

} // namespace vantrel::ui
