// The load engine against loopback servers that stall, close and answer in their own
// ways: every request accounted for, latencies counted from the scheduled start, and
// connections kept exactly as long as the server keeps them.

#include "net/load_engine.h"
#include "net/reply_reader.h"

#include "loopback_server.h"
#include "test_certificates.h"
#include "tls_loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;
using vantrel::net::HttpOutcome;
using vantrel::net::LoadOptions;
using vantrel::net::LoadRequest;
using vantrel::net::LoadRequestMaker;
using vantrel::net::LoadTotals;
using vantrel::net::OutcomeKind;
using vantrel::net::TransportError;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nsuccess";

struct Finished {
    std::uint64_t index;
    OutcomeKind kind;
    TransportError error;
    std::string body;
    microseconds latency;
    std::thread::id thread; // the sink's
};

// Runs the engine, each request numbered in its query, and keeps every outcome.
struct RecordedRun {
    LoadTotals totals;
    std::vector<Finished> finished; // in index order
};

RecordedRun runAgainst(const std::string& url, const LoadOptions& options) {
    RecordedRun recorded;
    std::mutex mutex;
    recorded.totals = vantrel::net::runLoad(
        url + "?", options,
        []() -> LoadRequestMaker {
            return [](std::uint64_t index, LoadRequest& request) {
                request.query = "n=" + std::to_string(index);
                request.body = "<xml>push</xml>";
            };
        },
        [&](std::uint64_t index, const HttpOutcome& outcome, microseconds latency) {
            const std::lock_guard lock(mutex);
            recorded.finished.push_back({index, outcome.kind, outcome.error, outcome.body, latency,
                                         std::this_thread::get_id()});
        });
    std::sort(recorded.finished.begin(), recorded.finished.end(),
              [](const Finished& a, const Finished& b) { return a.index < b.index; });
    return recorded;
}

// The requests the server read whole; a connection's end reads as an empty one.
template <class Server> std::size_t requestsSeen(const Server& server) {
    const auto requests = server.requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                  [](const std::string& r) { return !r.empty(); }));
}

// Answers every request on a connection with `reply` until the client closes it or
// `perConnection` requests were answered; the first `stalled` requests of the server's
// life are held `stall` before their answer.
LoopbackServer::Script keepAliveScript(std::string reply, int perConnection = 0, int stalled = 0,
                                       std::chrono::milliseconds stall = 0ms) {
    auto seen = std::make_shared<int>(0);
    return [=](LoopbackConnection& connection) {
        for (int answered = 0; perConnection == 0 || answered < perConnection; ++answered) {
            if (connection.readRequest().empty()) {
                return;
            }
            if ((*seen)++ < stalled) {
                connection.stall(stall);
            }
            if (!connection.send(reply)) {
                return;
            }
        }
    };
}

TEST(LoadEngine, PushesQueuedBehindAStalledServerCountTheirWaitFromTheirScheduledStart) {
    // The first two requests are each held a second: a push scheduled at t and answered
    // no sooner than T has waited at least T - t, however the sender fares meanwhile.
    LoopbackServer server(keepAliveScript(kReply, 0, 2, 1000ms));
    LoadOptions options;
    options.rate = 50;
    options.duration = 4000ms;
    options.connections = 1;
    const auto run = runAgainst(server.url("/wx"), options);

    ASSERT_EQ(run.finished.size(), 200u);
    EXPECT_EQ(run.totals.sent, 200u);
    EXPECT_EQ(requestsSeen(server), 200u);
    int waitedOverASecond = 0;
    for (const auto& push : run.finished) {
        ASSERT_EQ(push.kind, OutcomeKind::Reply) << push.index;
        const auto scheduled = microseconds(push.index * 1'000'000 / 50);
        // The first reply comes a second in, the second one two seconds in: every push
        // but the first waits behind both.
        const auto answered = push.index == 0 ? microseconds(1s) : microseconds(2s);
        if (scheduled < answered) {
            EXPECT_GE(push.latency, answered - scheduled - 1ms) << "push " << push.index;
        }
        waitedOverASecond += push.latency >= 1s ? 1 : 0;
    }
    // Pushes scheduled in the first second all waited a second or more: a sender that
    // slowed down with the server would have shown one slow push.
    EXPECT_GE(waitedOverASecond, 50);
    EXPECT_EQ(run.totals.connectionsOpened, 1u);
}

TEST(LoadEngine, AConnectionIsKeptWhileTheServerKeepsIt) {
    struct Case {
        const char* what;
        std::string reply;
        int perConnection; // the server closes after this many answers; 0: never
        std::uint64_t opened;
    };
    const Case cases[] = {
        {"keep-alive", kReply, 0, 1},
        {"asks to close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", 1,
         12},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 1, 12},
        {"closes every third silently", kReply, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer server(keepAliveScript(c.reply, c.perConnection));
        LoadOptions options;
        options.rate = 200;
        options.duration = 60ms; // 12 pushes
        options.connections = 1;
        const auto run = runAgainst(server.url(), options);
        ASSERT_EQ(run.finished.size(), 12u);
        for (const auto& push : run.finished) {
            EXPECT_EQ(push.kind, OutcomeKind::Reply) << push.index;
        }
        EXPECT_EQ(requestsSeen(server), 12u);
        EXPECT_EQ(run.totals.connectionsOpened, c.opened);
        EXPECT_EQ(server.connections(), c.opened);
    }
}

TEST(LoadEngine, ClosedLoopSendsEachPushWhenTheLastReplyCame) {
    LoopbackServer server(keepAliveScript(kReply));
    LoadOptions options;
    options.rate = 0;
    options.duration = 300ms;
    options.connections = 1;
    const auto run = runAgainst(server.url(), options);
    ASSERT_FALSE(run.finished.empty());
    EXPECT_EQ(run.totals.sent, run.finished.size());
    EXPECT_EQ(requestsSeen(server), run.finished.size());
    for (std::size_t i = 0; i < run.finished.size(); ++i) {
        EXPECT_EQ(run.finished[i].index, i);
        EXPECT_EQ(run.finished[i].body, "success");
    }
    EXPECT_EQ(run.totals.connectionsOpened, 1u);
}

TEST(LoadEngine, NoConnectionClosesWhileAnotherStillAwaitsItsLastReply) {
    // Closing a connection costs the server time that a reply still on its way would
    // count. One connection is answered at once, the other's first reply is held past
    // the run's end: the quick one must stay open until that reply has come, wherever
    // the two run.
    for (const int threads : {1, 2, 3}) {
        std::mutex mutex;
        std::vector<std::string> events;
        const auto note = [&](const std::string& event) {
            const std::lock_guard lock(mutex);
            events.push_back(event);
        };
        std::atomic<int> accepted{0};
        LoopbackServer server(
            [&](LoopbackConnection& connection) {
                const bool held = accepted++ == 1;
                while (!connection.readRequest().empty()) {
                    if (held) {
                        connection.stall(300ms);
                        note("held reply"); // before it goes: the client acts once it has it
                    }
                    connection.send(kReply);
                }
                note(held ? "held connection closed" : "quick connection closed");
            },
            LoopbackServer::Serving::Concurrently);
        LoadOptions options;
        options.duration = 50ms;
        options.connections = 2;
        options.threads = threads;
        const auto run = runAgainst(server.url(), options);
        ASSERT_GE(run.finished.size(), 2u) << threads;
        for (const auto& push : run.finished) {
            EXPECT_EQ(push.kind, OutcomeKind::Reply) << threads;
        }
        // The server thread notes a close a moment after the client's run has ended.
        for (int i = 0; i < 500 && server.requests().size() < run.finished.size() + 2; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        const std::lock_guard lock(mutex);
        const auto held = std::find(events.begin(), events.end(), "held reply");
        const auto quickClosed = std::find(events.begin(), events.end(), "quick connection closed");
        ASSERT_NE(held, events.end()) << threads;
        ASSERT_NE(quickClosed, events.end()) << threads;
        EXPECT_LT(held - events.begin(), quickClosed - events.begin()) << threads;
    }
}

TEST(LoadEngine, EveryFailureIsCountedWithItsReason) {
    vantrel::testing::RefusingPort closed;
    LoadOptions options;
    options.rate = 100;
    options.duration = 100ms;
    options.connections = 2;
    const auto refused =
        runAgainst("http://127.0.0.1:" + std::to_string(closed.port()) + "/", options);
    ASSERT_EQ(refused.finished.size(), 10u);
    for (const auto& push : refused.finished) {
        EXPECT_EQ(push.error, TransportError::ConnectionRefused);
    }
    EXPECT_EQ(refused.totals.connectionsOpened, 10u);
    // Closed loop: a connection's first push is its opening's failure, not a second try.
    options.rate = 0;
    options.duration = 50ms;
    const auto refusedAtOnce =
        runAgainst("http://127.0.0.1:" + std::to_string(closed.port()) + "/", options);
    ASSERT_FALSE(refusedAtOnce.finished.empty());
    for (const auto& push : refusedAtOnce.finished) {
        EXPECT_EQ(push.error, TransportError::ConnectionRefused);
    }
    EXPECT_EQ(refusedAtOnce.totals.connectionsOpened, refusedAtOnce.finished.size());
    options.rate = 100;

    // A server that holds every reply past the limit: each push times out on its own.
    LoopbackServer silent([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.stall(2s);
    });
    options.limits.reply = 200ms;
    options.duration = 30ms;
    options.connections = 3;
    const auto timedOut = runAgainst(silent.url(), options);
    ASSERT_EQ(timedOut.finished.size(), 3u);
    for (const auto& push : timedOut.finished) {
        EXPECT_EQ(push.error, TransportError::Timeout);
        EXPECT_GE(push.latency, 200ms);
    }
}

TEST(LoadEngine, EachThreadCarriesItsShareOfTheConnectionsAndTheirDeadlines) {
    // The test server takes one connection at a time: each reply closes its connection.
    LoopbackServer server(keepAliveScript(
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 7\r\n\r\nsuccess", 1));
    LoadOptions options;
    options.rate = 300;
    options.duration = 200ms; // 60 pushes
    options.connections = 6;
    options.threads = 3;
    const auto run = runAgainst(server.url(), options);
    ASSERT_EQ(run.finished.size(), 60u);
    std::set<std::thread::id> threads;
    for (std::size_t i = 0; i < run.finished.size(); ++i) {
        EXPECT_EQ(run.finished[i].index, i); // each sent once
        EXPECT_EQ(run.finished[i].kind, OutcomeKind::Reply) << i;
        threads.insert(run.finished[i].thread);
    }
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(requestsSeen(server), 60u);

    // A server that answers nothing: each thread's connection runs out of time on its own.
    LoopbackServer silent([](LoopbackConnection& connection) {
        connection.readRequest();
        connection.stall(2s);
    });
    options.limits.reply = 200ms;
    options.duration = 30ms;
    options.rate = 100;
    options.connections = 3;
    const auto timedOut = runAgainst(silent.url(), options);
    ASSERT_EQ(timedOut.finished.size(), 3u);
    threads.clear();
    for (const auto& push : timedOut.finished) {
        EXPECT_EQ(push.error, TransportError::Timeout);
        EXPECT_GE(push.latency, 200ms);
        threads.insert(push.thread);
    }
    EXPECT_EQ(threads.size(), 3u);
}

TEST(LoadEngine, PushesThatWaitedOutTheirLimitForAConnectionFailWithoutBeingSent) {
    // One connection, every reply held 300 ms, a limit of 400 ms: pushes scheduled every
    // 10 ms pile up, and those still waiting 400 ms after their start are given up.
    LoopbackServer server([](LoopbackConnection& connection) {
        while (!connection.readRequest().empty()) {
            connection.stall(300ms);
            connection.send(kReply);
        }
    });
    LoadOptions options;
    options.rate = 100;
    options.duration = 500ms;
    options.connections = 1;
    options.limits.reply = 400ms;
    const auto run = runAgainst(server.url(), options);
    ASSERT_EQ(run.finished.size(), 50u);
    std::size_t replies = 0;
    for (const auto& push : run.finished) {
        if (push.kind == OutcomeKind::Reply) {
            ++replies;
        } else {
            EXPECT_EQ(push.error, TransportError::Timeout) << push.index;
            EXPECT_GE(push.latency, 400ms) << push.index;
        }
    }
    // Every push sent got its reply; the rest never reached the server.
    EXPECT_GE(replies, 1u);
    EXPECT_LT(replies, 50u);
    EXPECT_EQ(requestsSeen(server), replies);
}

TEST(LoadEngine, AnAddressItCannotUseStopsTheRunBeforeAnyConnection) {
    LoadOptions options;
    options.rate = 10;
    const auto https = runAgainst("https://127.0.0.1:1/", options);
    EXPECT_EQ(https.totals.error, TransportError::UnsupportedScheme);
    EXPECT_TRUE(https.finished.empty());
}

TEST(LoadEngine, HttpsRunsThroughTheSameHandshakeAndReading) {
    static const auto certificates = vantrel::testing::makeTestCertificates("localhost");
    vantrel::testing::TlsLoopbackServer server(certificates, kReply);
    LoadOptions options;
    options.rate = 100;
    options.duration = 50ms;
    options.connections = 1;
    options.tls.enabled = true;
    options.tls.insecure = true;
    const auto run = runAgainst(server.url("localhost"), options);
    ASSERT_EQ(run.finished.size(), 5u);
    for (const auto& push : run.finished) {
        EXPECT_EQ(push.kind, OutcomeKind::Reply) << push.index;
        EXPECT_EQ(push.body, "success");
    }
    // The server ends each connection after one reply; each push found that out and
    // went again on a fresh one, resuming the session the first one was given.
    EXPECT_EQ(requestsSeen(server), 5u);
    EXPECT_EQ(server.resumedHandshakes(), (std::vector<bool>{false, true, true, true, true}));
}

TEST(LoadEngine, KeepAliveFollowsTheReplysVersionConnectionAndFraming) {
    struct Case {
        const char* head;
        bool kept;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nConnection: Keep-Alive, Close\r\nContent-Length: 0\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\n\r\nbody up to the close", false},
        {"HTTP/1.1 204 No Content\r\n\r\n", true},
        {"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        const auto result = vantrel::net::readReplyFromBytes(c.head, 0);
        EXPECT_EQ(vantrel::net::keepsConnectionAfter(result.outcome), c.kept) << c.head;
    }
}

} // namespace
