// POSIX poll() and connect(). The Windows counterpart is select() with the same
// arguments, connect() reporting WSAEWOULDBLOCK, and WSAGetLastError() for errno. A
// Cancellation is a pipe whose reading end each wait polls beside the socket.

#include "net/socket_wait.h"

#include <boost/asio/error.hpp>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::net {

Cancellation::Cancellation() {
    int ends[2];
    if (::pipe(ends) != 0) {
        return; // out of descriptors: a cancel is then seen between steps only
    }
    for (const int end : ends) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC); // never handed to a browser the program starts
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
}

Cancellation::~Cancellation() {
    if (wakeRead_ != kNoWake) {
        ::close(static_cast<int>(wakeRead_));
        ::close(static_cast<int>(wakeWrite_));
    }
}

void Cancellation::cancel() {
    if (cancelled_.exchange(true, std::memory_order_acq_rel) || wakeWrite_ == kNoWake) {
        return;
    }
    // Never read: the pipe stays readable, so every later wait ends at once as well.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(static_cast<int>(wakeWrite_), &byte, 1);
}

namespace {

boost::system::error_code lastError() {
    return {errno, boost::system::system_category()};
}

int millisecondsLeft(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// entries[0] is the socket; entries[1] the cancellation's pipe, when there is one.
bool waitFor(pollfd (&entries)[2], Deadline deadline, boost::system::error_code& ec,
             const Cancellation* cancel) {
    ec = {};
    const bool watched = cancel != nullptr && cancel->wakeHandle() != Cancellation::kNoWake;
    entries[1] = {};
    if (watched) {
        entries[1].fd = static_cast<int>(cancel->wakeHandle());
        entries[1].events = POLLIN;
    }
    for (;;) {
        if (cancel != nullptr && cancel->cancelled()) {
            ec = boost::asio::error::operation_aborted;
            return false;
        }
        const int ready = ::poll(entries, watched ? 2 : 1, millisecondsLeft(deadline));
        if (ready > 0) {
            if (entries[1].revents != 0) {
                continue; // cancelled: said above
            }
            return true;
        }
        if (ready == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            continue; // woke a little early
        }
        if (errno != EINTR) {
            ec = lastError();
            return false;
        }
    }
}

} // namespace

bool waitForSocket(SocketHandle socket, SocketWait what, Deadline deadline,
                   boost::system::error_code& ec, const Cancellation* cancel) {
    pollfd entries[2]{};
    entries[0].fd = socket;
    entries[0].events = what == SocketWait::Readable ? POLLIN : POLLOUT;
    return waitFor(entries, deadline, ec, cancel);
}

void connectSocket(SocketHandle socket, const boost::asio::ip::tcp::endpoint& endpoint,
                   Deadline deadline, boost::system::error_code& ec, const Cancellation* cancel) {
    ec = {};
    if (::connect(socket, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0) {
        return;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        ec = lastError();
        return;
    }
    pollfd entries[2]{};
    entries[0].fd = socket;
    entries[0].events = POLLOUT;
    if (!waitFor(entries, deadline, ec, cancel)) {
        if (!ec) {
            ec = boost::asio::error::timed_out;
        }
        return;
    }
    if ((entries[0].revents & (POLLERR | POLLHUP)) == 0) {
        return; // writable and no error: connected, no need to ask
    }
    int error = 0;
    socklen_t size = sizeof(error);
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        ec = lastError();
        return;
    }
    // A refusal always leaves its error; a hang-up without one came after the connection
    // was made, and the first read or write says how it ended.
    if (error != 0) {
        ec = {error, boost::system::system_category()};
    }
}

} // namespace vantrel::net
