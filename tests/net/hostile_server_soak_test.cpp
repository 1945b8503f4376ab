// Servers that misbehave on purpose, on loopback: each exchange must end by itself with
// the outcome its limits promise, and repeating the worst of them must not make the
// client hold on to memory. Limits are short so the whole file runs in seconds; every
// peer stops on its own (a cap on what it sends, and the server's end).

#include "net/http_client.h"

#include "loopback_server.h"
#include "resident_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vantrel::net::ExchangeLimits;
using vantrel::net::HttpClient;
using vantrel::net::HttpOutcome;
using vantrel::net::OutcomeKind;
using vantrel::net::TransportError;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

constexpr std::size_t kBodyCap = 1u << 20;
// What a peer sends at most before it gives up on its own, whatever the client does.
constexpr std::size_t kPeerSendCap = 64u << 20;

ExchangeLimits shortLimits() {
    ExchangeLimits limits;
    limits.connect = 2s;
    limits.reply = 1500ms;
    limits.errorBody = 300ms;
    limits.maxBodyBytes = kBodyCap;
    return limits;
}

// Sends `opening`, then `more()` again and again until the client goes away, the
// server stops, or the cap is reached.
LoopbackServer::Script endless(std::string opening, std::function<std::string()> more) {
    return [opening = std::move(opening), more = std::move(more)](LoopbackConnection& peer) {
        peer.readRequest();
        std::size_t sent = opening.size();
        if (!peer.send(opening)) {
            return;
        }
        while (sent < kPeerSendCap && !peer.stopping()) {
            const std::string piece = more();
            if (!peer.send(piece)) {
                return;
            }
            sent += piece.size();
        }
    };
}

// One byte of `text` each second, for as long as the client listens.
LoopbackServer::Script trickle(std::string head, std::string text) {
    return [head = std::move(head), text = std::move(text)](LoopbackConnection& peer) {
        peer.readRequest();
        if (!head.empty() && !peer.send(head)) {
            return;
        }
        for (const char byte : text) {
            if (!peer.send(std::string(1, byte)) || peer.stopping()) {
                return;
            }
            peer.stall(1s);
        }
    };
}

HttpOutcome postTo(const LoopbackServer& server, const ExchangeLimits& limits = shortLimits()) {
    HttpClient client;
    return client.post(server.url("/wx?token=t"), "<xml/>", limits);
}

void expectFailure(const HttpOutcome& outcome, TransportError error, const std::string& step) {
    EXPECT_EQ(outcome.kind, OutcomeKind::OtherFailure);
    EXPECT_EQ(outcome.error, error) << outcome.reason;
    EXPECT_EQ(outcome.reason.rfind(step, 0), 0u) << outcome.reason;
    EXPECT_TRUE(outcome.body.empty());
}

// An error status stays an error status however its body misbehaves: the body is cut
// where the client stopped reading, and the outcome says it was cut.
void expectCutErrorBody(const HttpOutcome& outcome, int status, std::size_t bodySize) {
    EXPECT_EQ(outcome.kind, OutcomeKind::ProtocolFailure) << outcome.reason;
    EXPECT_EQ(outcome.statusCode, status);
    EXPECT_EQ(outcome.body.size(), bodySize);
    EXPECT_TRUE(outcome.bodyTruncated);
}

const std::string kHeaderLine = "X-Filler: " + std::string(1000, 'h') + "\r\n";
const std::string kBodyPiece(16 * 1024, 'b');

TEST(HostileServer, AcceptsAndNeverAnswers) {
    LoopbackServer server([](LoopbackConnection& peer) {
        peer.readRequest();
        peer.stall(60s); // until the server ends
    });
    expectFailure(postTo(server), TransportError::Timeout, "read: no reply within");
}

TEST(HostileServer, TricklesTheHeadAByteASecond) {
    LoopbackServer server(trickle({}, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    // Every byte comes well within any wait for one; only the limit on the whole reply
    // can end this.
    expectFailure(postTo(server), TransportError::Timeout, "read: no reply within");
}

TEST(HostileServer, TricklesAReplyBodyAByteASecond) {
    LoopbackServer server(
        trickle("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", std::string(100, 'x')));
    expectFailure(postTo(server), TransportError::Timeout,
                  "read: the reply was not complete within");
}

TEST(HostileServer, TricklesAnErrorBodyAByteASecondUntilTheReplyLimit) {
    const std::string trickled = "error body that never ends";
    LoopbackServer server(trickle("HTTP/1.1 500 Oops\r\nContent-Length: 1000\r\n\r\n", trickled));
    ExchangeLimits limits = shortLimits();
    limits.errorBody = 5s; // each byte comes in time: only the whole reply's limit ends it

    const auto outcome = postTo(server, limits);

    EXPECT_EQ(outcome.kind, OutcomeKind::ProtocolFailure) << outcome.reason;
    EXPECT_EQ(outcome.statusCode, 500);
    EXPECT_EQ(trickled.rfind(outcome.body, 0), 0u) << "what arrived is the error body";
    EXPECT_LT(outcome.body.size(), trickled.size());
}

TEST(HostileServer, SendsEndlessHeaders) {
    LoopbackServer server(endless("HTTP/1.1 200 OK\r\n", [] { return kHeaderLine; }));
    expectFailure(postTo(server), TransportError::ReplyTooLarge, "read: reply header over");
}

TEST(HostileServer, SendsAnEndlessBody) {
    const std::string body = "read: reply body over";
    const struct {
        const char* name;
        std::string head;
        std::function<std::string()> more;
        std::string step;
    } cases[] = {
        {"until close", "HTTP/1.0 200 OK\r\n\r\n", [] { return kBodyPiece; }, body},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         [] { return "4000\r\n" + kBodyPiece + "\r\n"; }, body},
        {"declared huge", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n",
         [] { return kBodyPiece; }, body},
        // A chunk header that never ends is no body yet, but must not be kept whole either.
        {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;ext=",
         [] { return kBodyPiece; }, "read: a chunk header or trailer over"},
        {"trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n",
         [] { return kHeaderLine; }, "read: a chunk header or trailer over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(endless(c.head, c.more));
        expectFailure(postTo(server), TransportError::ReplyTooLarge, c.step);
    }
}

TEST(HostileServer, SendsAnEndlessErrorBody) {
    const struct {
        const char* name;
        std::string head;
        std::function<std::string()> more;
        std::size_t kept;
    } cases[] = {
        {"until close", "HTTP/1.0 500 Oops\r\n\r\n", [] { return kBodyPiece; }, kBodyCap},
        {"declared huge", "HTTP/1.1 500 Oops\r\nContent-Length: 99999999999\r\n\r\n",
         [] { return kBodyPiece; }, kBodyCap},
        // Nothing of the body came before the framing bytes reached their cap.
        {"quoted chunk extension",
         "HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n1;ext=\"",
         [] { return kBodyPiece; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(endless(c.head, c.more));
        expectCutErrorBody(postTo(server), 500, c.kept);
    }
}

TEST(HostileServer, ResetsMidBody) {
    LoopbackServer server([](LoopbackConnection& peer) {
        peer.readRequest();
        peer.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
        peer.reset();
    });
    // Depending on when the reset lands, the head may already be lost with it.
    expectFailure(postTo(server), TransportError::ConnectionClosed,
                  "read: the server reset the connection");
}

TEST(HostileServer, AnswersWithGarbage) {
    const struct {
        const char* name;
        std::string bytes;
        OutcomeKind kind;
        TransportError error;
    } cases[] = {
        {"binary, then close", std::string("\x16\x03\x01\x02\x00\x01\x00\xfc\x03\x03", 10),
         OutcomeKind::OtherFailure, TransportError::ConnectionClosed},
        {"a line that is no status line", "\x16\x03 garbage here\r\n\r\nmore",
         OutcomeKind::ProtocolFailure, TransportError::None},
        {"header lines of garbage", "HTTP/1.1 200 OK\r\n\x01\x02: \x7f\r\n::::\r\n\r\n",
         OutcomeKind::OtherFailure, TransportError::Io},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server = LoopbackServer::replying(c.bytes);
        const auto outcome = postTo(server);
        EXPECT_EQ(outcome.kind, c.kind) << outcome.reason;
        EXPECT_EQ(outcome.error, c.error) << outcome.reason;
    }
    // Garbage without end never completes a header.
    LoopbackServer endlessGarbage(endless({}, [] { return std::string(4096, '\x7f'); }));
    expectFailure(postTo(endlessGarbage), TransportError::ReplyTooLarge, "read: reply header over");
}

// A leak of one capped body per round would show as many megabytes over these rounds.
TEST(HostileServer, RepeatedOversizedRepliesLeaveMemoryWhereItWas) {
    constexpr int kWarmUpRounds = 3;
    constexpr int kRounds = 25;
    const auto round = [] {
        LoopbackServer body(endless("HTTP/1.0 200 OK\r\n\r\n", [] { return kBodyPiece; }));
        expectFailure(postTo(body), TransportError::ReplyTooLarge, "read: reply body over");
        LoopbackServer error(endless("HTTP/1.0 404 No\r\n\r\n", [] { return kBodyPiece; }));
        expectCutErrorBody(postTo(error), 404, kBodyCap);
        LoopbackServer head(endless("HTTP/1.1 200 OK\r\n", [] { return kHeaderLine; }));
        expectFailure(postTo(head), TransportError::ReplyTooLarge, "read: reply header over");
    };
    for (int i = 0; i < kWarmUpRounds; ++i) {
        round();
    }
    const std::size_t before = vantrel::testing::residentBytes();
    for (int i = 0; i < kRounds; ++i) {
        round();
    }
    const std::size_t after = vantrel::testing::residentBytes();
    std::printf("resident memory: %zu KiB after %d rounds, %zu KiB after %d more\n", before / 1024,
                kWarmUpRounds, after / 1024, kRounds);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory aside on purpose; its leak check stands in.
    (void)before;
    (void)after;
#else
    EXPECT_LT(after, before + 8 * kBodyCap)
        << "resident memory grew from " << before << " to " << after << " bytes";
#endif
}

} // namespace
