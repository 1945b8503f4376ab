#pragma once
// Waiting on one socket with a deadline: the only system calls the client makes
// itself, so each step of an exchange has its own limit without an event loop. A wait
// given a Cancellation also ends, with operation_aborted, as soon as it is cancelled.

#include "net/cancellation.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>

namespace vantrel::net {

using SocketHandle = boost::asio::ip::tcp::socket::native_handle_type;
using Deadline = std::chrono::steady_clock::time_point;

enum class SocketWait { Readable, Writable };

// True once the socket is ready (an error or a hang-up counts: the next call reports
// it); false when the deadline passes first. `ec` is set only when waiting failed or
// was cancelled.
bool waitForSocket(SocketHandle socket, SocketWait what, Deadline deadline,
                   boost::system::error_code& ec, const Cancellation* cancel = nullptr);

// Connects a non-blocking socket within the deadline; on time-out `ec` is timed_out,
// on a cancel while it waits operation_aborted.
void connectSocket(SocketHandle socket, const boost::asio::ip::tcp::endpoint& endpoint,
                   Deadline deadline, boost::system::error_code& ec,
                   const Cancellation* cancel = nullptr);

} // namespace vantrel::net
