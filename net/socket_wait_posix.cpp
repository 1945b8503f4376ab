// POSIX poll() and connect(). The Windows counterpart is WSAPoll with the same
// arguments, connect() reporting WSAEWOULDBLOCK, and WSAGetLastError() for errno.

#include "net/socket_wait.h"

#include <boost/asio/error.hpp>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace vantrel::net {

namespace {

boost::system::error_code lastError() {
    return {errno, boost::system::system_category()};
}

int millisecondsLeft(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

bool waitFor(pollfd& entry, Deadline deadline, boost::system::error_code& ec) {
    ec = {};
    for (;;) {
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) {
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
                   boost::system::error_code& ec) {
    pollfd entry{};
    entry.fd = socket;
    entry.events = what == SocketWait::Readable ? POLLIN : POLLOUT;
    return waitFor(entry, deadline, ec);
}

void connectSocket(SocketHandle socket, const boost::asio::ip::tcp::endpoint& endpoint,
                   Deadline deadline, boost::system::error_code& ec) {
    ec = {};
    if (::connect(socket, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0) {
        return;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
        ec = lastError();
        return;
    }
    pollfd entry{};
    entry.fd = socket;
    entry.events = POLLOUT;
    if (!waitFor(entry, deadline, ec)) {
        if (!ec) {
            ec = boost::asio::error::timed_out;
        }
        return;
    }
    if ((entry.revents & (POLLERR | POLLHUP)) == 0) {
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
