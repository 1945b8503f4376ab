// Reading a reply from bytes in memory is the exchange's own reading: for the same
// bytes it gives what a socket gives, however the bytes are split on the way. The fuzz
// target for replies relies on this.

#include "net/http_client.h"
#include "net/reply_reader.h"

#include "loopback_server.h"
#include "reply_samples.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vantrel::net::ExchangeLimits;
using vantrel::net::HttpClient;
using vantrel::net::HttpOutcome;
using vantrel::net::readReplyFromBytes;
using vantrel::testing::LoopbackServer;

void expectSame(const HttpOutcome& expected, const HttpOutcome& actual) {
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.statusCode, expected.statusCode);
    EXPECT_EQ(actual.statusLine, expected.statusLine);
    EXPECT_EQ(actual.body, expected.body);
    EXPECT_EQ(actual.bodyTruncated, expected.bodyTruncated);
    EXPECT_EQ(actual.headers, expected.headers);
    EXPECT_EQ(actual.error, expected.error);
    EXPECT_EQ(actual.reason, expected.reason);
}

TEST(ReplyFromBytes, MatchesTheSocketExchangeInPiecesOfAnySize) {
    ExchangeLimits limits;
    limits.maxBodyBytes = vantrel::testing::kSampleBodyCap;
    for (const auto& reply : vantrel::testing::replySamples()) {
        SCOPED_TRACE(reply);
        LoopbackServer server = LoopbackServer::replying(reply);
        HttpClient client;
        const HttpOutcome onSocket = client.post(server.url("/"), "<xml/>", limits);
        for (const std::size_t piece : {0u, 1u, 2u, 7u}) {
            SCOPED_TRACE(piece);
            expectSame(onSocket, readReplyFromBytes(reply, piece, limits).outcome);
        }
    }
}

// Where a head ends is found across any split of its line ends, CR and LF included.
TEST(ReplyFromBytes, HeadsEndAtTheFirstEmptyLineHoweverTheirLinesEnd) {
    const struct {
        std::string bytes;
        std::string statusLine;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200 OK\nA: 1\n\nbody", "HTTP/1.1 200 OK", "body"},
        {"HTTP/1.1 200 OK\r\nA: 1\n\r\nbody", "HTTP/1.1 200 OK", "body"},
        {"HTTP/1.1 200 OK\nA: 1\r\n\nbody", "HTTP/1.1 200 OK", "body"},
        {"HTTP/1.1 200 OK\n\n\r\nbody", "HTTP/1.1 200 OK", "\r\nbody"},
        {"\n\r\n\nHTTP/1.1 200 OK\n\nbody", "HTTP/1.1 200 OK", "body"},
        {"\r\nHTTP/1.1 200 OK\r\nA: 1\r\n\r\n\r\nbody", "HTTP/1.1 200 OK", "\r\nbody"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        for (const std::size_t piece : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(piece);
            const HttpOutcome outcome = readReplyFromBytes(c.bytes, piece).outcome;
            EXPECT_TRUE(outcome.isReply()) << outcome.reason;
            EXPECT_EQ(outcome.statusLine, c.statusLine);
            EXPECT_EQ(outcome.body, c.body);
        }
    }
}

} // namespace
