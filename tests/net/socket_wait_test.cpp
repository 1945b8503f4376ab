// Waiting on one socket with a deadline, against a loopback peer: the same cases for
// poll() on Linux and for Winsock's select() under Wine.

#include "net/socket_wait.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using boost::asio::ip::tcp;
using vantrel::net::connectSocket;
using vantrel::net::Deadline;
using vantrel::net::SocketWait;
using vantrel::net::waitForSocket;

Deadline in(std::chrono::milliseconds time) {
    return std::chrono::steady_clock::now() + time;
}

class SocketWaitTest : public testing::Test {
protected:
    // A non-blocking client socket, as the exchange uses it.
    tcp::socket freshClient() {
        tcp::socket client(io_);
        client.open(tcp::v4());
        client.non_blocking(true);
        return client;
    }

    boost::asio::io_context io_;
    tcp::acceptor listener_{io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0)};
};

TEST_F(SocketWaitTest, ConnectsToAListeningPeer) {
    tcp::socket client = freshClient();
    boost::system::error_code ec;
    connectSocket(client.native_handle(), listener_.local_endpoint(), in(10s), ec);
    ASSERT_FALSE(ec) << ec.message();
    const tcp::socket peer = listener_.accept();
    EXPECT_EQ(peer.remote_endpoint(), client.local_endpoint());
}

TEST_F(SocketWaitTest, ARefusedConnectSaysSoRatherThanWaiting) {
    const tcp::endpoint closed = listener_.local_endpoint();
    listener_.close();
    tcp::socket client = freshClient();
    boost::system::error_code ec;
    connectSocket(client.native_handle(), closed, in(10s), ec);
    EXPECT_EQ(ec, boost::asio::error::connection_refused) << ec.message();
}

enum class Peer { Silent, SendsAByte, HangsUp };

struct WaitCase {
    const char* what;
    Peer peer;
    SocketWait wait;
    bool ready;
};

const WaitCase kWaitCases[] = {
    {"nothing to read before the deadline", Peer::Silent, SocketWait::Readable, false},
    {"a byte to read", Peer::SendsAByte, SocketWait::Readable, true},
    {"a hang-up counts as readable: the read reports it", Peer::HangsUp, SocketWait::Readable,
     true},
    {"room to write", Peer::Silent, SocketWait::Writable, true},
};

TEST_F(SocketWaitTest, ReadyOnlyWhenThereIsSomethingToDo) {
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.what);
        tcp::socket client = freshClient();
        boost::system::error_code ec;
        connectSocket(client.native_handle(), listener_.local_endpoint(), in(10s), ec);
        ASSERT_FALSE(ec) << ec.message();
        tcp::socket peer = listener_.accept();
        if (c.peer == Peer::SendsAByte) {
            boost::asio::write(peer, boost::asio::buffer("x", 1));
        } else if (c.peer == Peer::HangsUp) {
            peer.close();
        }

        const Deadline deadline = in(c.ready ? 10s : 100ms);
        EXPECT_EQ(waitForSocket(client.native_handle(), c.wait, deadline, ec), c.ready);
        EXPECT_FALSE(ec) << ec.message();
        if (!c.ready) {
            EXPECT_GE(std::chrono::steady_clock::now(), deadline) << "gave up early";
        }
    }
}

} // namespace
