// Reading a reply from bytes in memory is the exchange's own reading: for the same
// bytes it gives what a socket gives, however the bytes are split on the way. The fuzz
// target for replies relies on this.

#include "net/http_client.h"
#include "net/reply_reader.h"

#include "loopback_server.h"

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
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\nuntil the end",
        "HTTP/1.1 204 No Content\r\n\r\n",
        "HTTP/1.1 abc OK\r\nContent-Length: 4\r\n\r\noops",
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 1\r\n\r\nx",
        "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n12345678901234567",
        "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort",
        "HTTP/1.1 200 OK\r\n\x01: x\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Le",
        "garbage",
        "",
        // Line ends of LF alone, or mixed; empty lines before the status line.
        "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\n\r\nhello",
        "HTTP/1.1 100 Continue\n\nHTTP/1.1 200 OK\nContent-Length: 2\r\n\nok",
        "\r\n\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno",
        "\r\n\r\n",
        "\r\n\rHTTP/1.1 200 OK\r\n\r\n",
        "HTTP/1.1 200 OK\nBad Line\n\n",
        // Error bodies over the cap are cut, not refused.
        "HTTP/1.1 500 Oops\r\nContent-Length: 99999999999\r\n\r\n12345678901234567",
        "HTTP/1.0 500 Oops\r\n\r\n1234567890123456",
    };
    ExchangeLimits limits;
    limits.maxBodyBytes = 16;
    for (const auto& reply : replies) {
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
