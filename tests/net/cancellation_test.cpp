// A cancel reaches the exchange wherever it waits, and a cancelled client sends nothing.

#include "net/cancellation.h"
#include "net/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using vantrel::net::Cancellation;
using vantrel::net::HttpClient;
using vantrel::net::TransportError;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

// Limits far beyond any test's run: only the cancel can end these exchanges.
vantrel::net::ExchangeLimits patientLimits() {
    vantrel::net::ExchangeLimits limits;
    limits.connect = 600s;
    limits.reply = 600s;
    return limits;
}

// Cancels from another thread once `ready()` holds, as a window's 取消 would.
class CancelWhen {
public:
    CancelWhen(Cancellation& cancel, std::function<bool()> ready)
        : thread_([&cancel, ready = std::move(ready)] {
              while (!ready()) {
                  std::this_thread::sleep_for(1ms);
              }
              cancel.cancel();
          }) {}

private:
    std::jthread thread_;
};

TEST(Cancellation, EndsTheWaitForAReply) {
    LoopbackServer server([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.stall(600s); // until the server stops
    });
    Cancellation cancel;
    HttpClient client;
    client.setCancellation(&cancel);
    CancelWhen canceller(cancel, [&server] { return server.requests().size() == 1; });

    const auto outcome = client.post(server.url("/wx"), "<xml/>", patientLimits());

    EXPECT_EQ(outcome.error, TransportError::Cancelled) << outcome.reason;
}

TEST(Cancellation, EndsATlsHandshakeThatGetsNoAnswer) {
    LoopbackServer server([](LoopbackConnection& connection) { connection.stall(600s); });
    Cancellation cancel;
    HttpClient client;
    client.tls().enabled = true;
    client.setCancellation(&cancel);
    CancelWhen canceller(cancel, [&server] { return server.connections() == 1; });

    const auto outcome =
        client.get("https://127.0.0.1:" + std::to_string(server.port()) + "/", patientLimits());

    EXPECT_EQ(outcome.error, TransportError::Cancelled) << outcome.reason;
}

TEST(Cancellation, ACancelledClientDoesNotConnectAgain) {
    auto server = LoopbackServer::replying("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nsuccess");
    Cancellation cancel;
    HttpClient cancelled;
    cancelled.setCancellation(&cancel);
    cancel.cancel();

    const auto refused = cancelled.post(server.url("/wx"), "<xml/>");
    const auto again = cancelled.post(server.url("/wx"), "<xml/>");
    // A client without the cancel still gets through: the server was there all along.
    HttpClient other;
    const auto answered = other.post(server.url("/wx"), "<xml/>");

    EXPECT_EQ(refused.error, TransportError::Cancelled);
    EXPECT_EQ(again.error, TransportError::Cancelled);
    ASSERT_TRUE(answered.isReply()) << answered.reason;
    EXPECT_EQ(server.connections(), 1u); // the other client's, nothing before it
}

} // namespace
