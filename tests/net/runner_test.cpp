// With a runner the exchange runs where the runner puts it, and the caller keeps control
// until it ends.

#include "net/cancellation.h"
#include "net/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vantrel::net::HttpClient;
using vantrel::net::TransportError;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

TEST(HttpClientRunner, RunsTheExchangeOnTheRunnersThreadWhileTheCallerWaits) {
    // The server answers only once the caller is waiting: an exchange that ran on the
    // caller's thread would never get its reply.
    std::atomic<bool> callerWaiting{false};
    LoopbackServer server([&callerWaiting](LoopbackConnection& connection) {
        connection.readRequest();
        while (!callerWaiting && !connection.stopping()) {
            connection.stall(1ms);
        }
        connection.send("HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 2\r\n\r\nok");
        connection.close();
    });
    HttpClient client;
    int runs = 0;
    std::thread::id workThread;
    client.setRunner([&](const HttpClient::Work& work) {
        ++runs;
        std::thread worker([&] {
            workThread = std::this_thread::get_id();
            work(nullptr);
        });
        callerWaiting = true;
        worker.join();
    });

    const auto outcome = client.post(server.url("/wx"), "<xml/>");

    ASSERT_TRUE(outcome.isReply()) << outcome.reason;
    EXPECT_EQ(outcome.body, "ok");
    EXPECT_EQ(runs, 1);
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_EQ(client.cookies().headerFor("127.0.0.1", "/"), "s=1");
}

TEST(HttpClientRunner, AFailureBeforeConnectingNeedsNoRun) {
    HttpClient client;
    int runs = 0;
    client.setRunner([&](const HttpClient::Work&) { ++runs; });

    const auto outcome = client.get("https://127.0.0.1:1/");

    EXPECT_EQ(outcome.error, TransportError::UnsupportedScheme);
    EXPECT_EQ(runs, 0);
}

// A window that goes while its exchange runs cancels what it handed the work.
TEST(HttpClientRunner, TheRunnersCancellationEndsTheExchangeBeforeAnythingIsSent) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.close();
    });
    HttpClient client;
    vantrel::net::Cancellation cancel;
    cancel.cancel();
    client.setRunner([&](const HttpClient::Work& work) { work(&cancel); });

    const auto outcome = client.post(server.url("/wx"), "<xml/>");

    EXPECT_EQ(outcome.error, TransportError::Cancelled);
    EXPECT_EQ(server.connections(), 0u);
}

} // namespace
