// The self-pipe: a signal handler may do almost nothing, so it writes one byte to a pipe
// whose other end the event loop watches; the request runs there, on the window's thread.

#include "ui/program/close_signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace vantrel::ui {

namespace {

constexpr std::array<int, 3> kCloseSignals{SIGINT, SIGTERM, SIGHUP};

int gWriteEnd = -1; // read by the handler; set while a CloseSignals lives

extern "C" void onCloseSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: when the pipe is full a request is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
    errno = saved;
}

bool setFlags(int fd) {
    const int status = ::fcntl(fd, F_GETFL);
    const int descriptor = ::fcntl(fd, F_GETFD);
    return status >= 0 && descriptor >= 0 && ::fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) == 0;
}

} // namespace

struct CloseSignals::State {
    std::function<void()> request;
    std::array<int, 2> pipe{-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<struct sigaction, kCloseSignals.size()> previous{};
};

CloseSignals::CloseSignals(std::function<void()> request) : state_(std::make_unique<State>()) {
    if (gWriteEnd >= 0) {
        throw std::logic_error("close signals: one watcher per process");
    }
    state_->request = std::move(request);
    if (::pipe(state_->pipe.data()) != 0 || !setFlags(state_->pipe[0]) ||
        !setFlags(state_->pipe[1])) {
        throw std::runtime_error("close signals: no pipe for the signal handler");
    }
    state_->notifier = std::make_unique<QSocketNotifier>(state_->pipe[0], QSocketNotifier::Read);
    State* state = state_.get();
    QObject::connect(state->notifier.get(), &QSocketNotifier::activated, [state] {
        char bytes[64];
        while (::read(state->pipe[0], bytes, sizeof bytes) > 0) {
        }
        // Several signals before the loop came round ask once.
        state->request();
    });
    gWriteEnd = state_->pipe[1];

    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        ::sigaction(kCloseSignals[i], &action, &state_->previous[i]);
    }
}

CloseSignals::~CloseSignals() {
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        ::sigaction(kCloseSignals[i], &state_->previous[i], nullptr);
    }
    gWriteEnd = -1;
    state_->notifier.reset();
    for (const int fd : state_->pipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

} // namespace vantrel::ui
