// Winsock counterpart of socket_wait_posix.cpp. select() rather than WSAPoll: WSAPoll
// misses failed connects on Windows releases before 10 2004.

#include "net/socket_wait.h"

#include <boost/asio/error.hpp>

#include <winsock2.h>

namespace vantrel::net {

namespace {

boost::system::error_code errorCode(int code) {
    return {code, boost::system::system_category()};
}

timeval timeLeft(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    const long long micros = left.count() <= 0 ? 0 : left.count();
    timeval value{};
    value.tv_sec = static_cast<long>(micros / 1'000'000);
    value.tv_usec = static_cast<long>(micros % 1'000'000);
    return value;
}

// 1 ready, 0 deadline passed, -1 failed (ec set); `failed` tells a refused connect.
int waitFor(SocketHandle socket, bool forWrite, Deadline deadline, bool& failed,
            boost::system::error_code& ec) {
    for (;;) {
        fd_set ready;
        fd_set broken;
        FD_ZERO(&ready);
        FD_ZERO(&broken);
        FD_SET(socket, &ready);
        FD_SET(socket, &broken);
        timeval left = timeLeft(deadline);
        const int count =
            ::select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &broken, &left);
        if (count > 0) {
            failed = FD_ISSET(socket, &broken) != 0;
            return 1;
        }
        if (count == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return 0;
            }
            continue;
        }
        ec = errorCode(::WSAGetLastError());
        return -1;
    }
}

} // namespace

bool waitForSocket(SocketHandle socket, SocketWait what, Deadline deadline,
                   boost::system::error_code& ec) {
    ec = {};
    bool failed = false;
    return waitFor(socket, what == SocketWait::Writable, deadline, failed, ec) == 1;
}

void connectSocket(SocketHandle socket, const boost::asio::ip::tcp::endpoint& endpoint,
                   Deadline deadline, boost::system::error_code& ec) {
    ec = {};
    if (::connect(socket, endpoint.data(), static_cast<int>(endpoint.size())) == 0) {
        return;
    }
    const int started = ::WSAGetLastError();
    if (started != WSAEWOULDBLOCK) {
        ec = errorCode(started);
        return;
    }
    bool failed = false;
    const int waited = waitFor(socket, true, deadline, failed, ec);
    if (waited == 0) {
        ec = boost::asio::error::timed_out;
    }
    if (waited != 1 || !failed) {
        return;
    }
    int error = 0;
    int size = sizeof(error);
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
        ec = errorCode(::WSAGetLastError());
        return;
    }
    ec = errorCode(error != 0 ? error : WSAECONNREFUSED);
}

} // namespace vantrel::net
