// With a waiter the exchange runs beside the caller, who keeps control until it ends.

#include "net/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vantrel::net::HttpClient;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

TEST(HttpClientWaiter, RunsTheExchangeWhileTheWaiterRunsOnTheCallersThread) {
    // The server answers only once the waiter is running: an exchange that ran
    // before or inside the waiter's thread would never get its reply.
    std::atomic<bool> waiterRunning{false};
    LoopbackServer server([&waiterRunning](LoopbackConnection& connection) {
        connection.readRequest();
        while (!waiterRunning && !connection.stopping()) {
            connection.stall(1ms);
        }
        connection.send("HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 2\r\n\r\nok");
        connection.close();
    });
    HttpClient client;
    int waiterCalls = 0;
    std::thread::id waiterThread;
    client.setWaiter([&](const std::function<bool()>& finished) {
        ++waiterCalls;
        waiterThread = std::this_thread::get_id();
        waiterRunning = true;
        while (!finished()) {
            std::this_thread::yield();
        }
    });

    const auto outcome = client.post(server.url("/wx"), "<xml/>");

    ASSERT_TRUE(outcome.isReply()) << outcome.reason;
    EXPECT_EQ(outcome.body, "ok");
    EXPECT_EQ(waiterCalls, 1);
    EXPECT_EQ(waiterThread, std::this_thread::get_id());
    EXPECT_EQ(client.cookies().headerFor("127.0.0.1", "/"), "s=1");
}

TEST(HttpClientWaiter, AFailureBeforeConnectingNeedsNoWait) {
    HttpClient client;
    int waiterCalls = 0;
    client.setWaiter([&](const std::function<bool()>&) { ++waiterCalls; });

    const auto outcome = client.get("https://127.0.0.1:1/");

    EXPECT_EQ(outcome.error, vantrel::net::TransportError::UnsupportedScheme);
    EXPECT_EQ(waiterCalls, 0);
}

} // namespace
