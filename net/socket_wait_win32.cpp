// Winsock counterpart of socket_wait_posix.cpp. select() rather than WSAPoll: WSAPoll
// misses failed connects on Windows releases before 10 2004. select() takes sockets
// only, so a Cancellation is a UDP socket on the loopback address sent to itself: one
// datagram on cancel() leaves it readable for good.

#include "net/socket_wait.h"

#include <boost/asio/error.hpp>

#include <winsock2.h>

namespace vantrel::net {

Cancellation::Cancellation() {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return;
    }
    const SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof(self);
    if (wake == INVALID_SOCKET ||
        ::bind(wake, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0 ||
        ::getsockname(wake, reinterpret_cast<sockaddr*>(&self), &size) != 0 ||
        ::connect(wake, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0) {
        if (wake != INVALID_SOCKET) {
            ::closesocket(wake);
        }
        ::WSACleanup();
        return; // a cancel is then seen between steps only
    }
    wakeRead_ = static_cast<WakeHandle>(wake);
    wakeWrite_ = wakeRead_;
}

Cancellation::~Cancellation() {
    if (wakeRead_ != kNoWake) {
        ::closesocket(static_cast<SOCKET>(wakeRead_));
        ::WSACleanup();
    }
}

void Cancellation::cancel() {
    if (cancelled_.exchange(true, std::memory_order_acq_rel) || wakeWrite_ == kNoWake) {
        return;
    }
    const char byte = 1; // never read
    ::send(static_cast<SOCKET>(wakeWrite_), &byte, 1, 0);
}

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

// 1 ready, 0 deadline passed, -1 failed or cancelled (ec set); `failed` tells a
// refused connect.
int waitFor(SocketHandle socket, bool forWrite, Deadline deadline, bool& failed,
            boost::system::error_code& ec, const Cancellation* cancel) {
    const bool watched = cancel != nullptr && cancel->wakeHandle() != Cancellation::kNoWake;
    const auto wake = watched ? static_cast<SOCKET>(cancel->wakeHandle()) : INVALID_SOCKET;
    for (;;) {
        if (cancel != nullptr && cancel->cancelled()) {
            ec = boost::asio::error::operation_aborted;
            return -1;
        }
        fd_set readable;
        fd_set writable;
        fd_set broken;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&broken);
        FD_SET(socket, forWrite ? &writable : &readable);
        FD_SET(socket, &broken);
        if (watched) {
            FD_SET(wake, &readable);
        }
        timeval left = timeLeft(deadline);
        const int count = ::select(0, &readable, &writable, &broken, &left);
        if (count > 0) {
            if (watched && FD_ISSET(wake, &readable)) {
                continue; // cancelled: said above
            }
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
                   boost::system::error_code& ec, const Cancellation* cancel) {
    ec = {};
    bool failed = false;
    return waitFor(socket, what == SocketWait::Writable, deadline, failed, ec, cancel) == 1;
}

void connectSocket(SocketHandle socket, const boost::asio::ip::tcp::endpoint& endpoint,
                   Deadline deadline, boost::system::error_code& ec, const Cancellation* cancel) {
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
    const int waited = waitFor(socket, true, deadline, failed, ec, cancel);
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
