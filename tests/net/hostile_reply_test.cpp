// Servers that answer in ways a careful one would not, each scripted on loopback: what
// the client makes of each. Rows that depend on how a race between the peer and the
// client falls are run many times over; each run must give the same outcome.

#include "net/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vantrel::net::ExchangeLimits;
using vantrel::net::HeaderField;
using vantrel::net::HttpClient;
using vantrel::net::HttpOutcome;
using vantrel::net::kMaxReplyBodyBytes;
using vantrel::net::OutcomeKind;
using vantrel::net::TransportError;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

using Script = std::function<void(LoopbackConnection&)>;

// Reads the request, sends `reply`, and closes or keeps the line open until the
// server ends.
Script answers(std::string reply, bool holdOpen = false) {
    return [reply = std::move(reply), holdOpen](LoopbackConnection& peer) {
        peer.readRequest();
        peer.send(reply);
        if (holdOpen) {
            peer.stall(60s);
        }
    };
}

struct HostileCase {
    const char* name = "";
    Script script;
    std::size_t requestBodyBytes = 6;
    int runs = 1;
    OutcomeKind kind = OutcomeKind::Reply;
    int statusCode = -1;
    std::string statusLine{};
    std::string body{};
    std::size_t bodySize = 0; // checked instead of `body` when `body` is empty
    bool bodyTruncated = false;
    TransportError error = TransportError::None;
    std::string reasonHolds{};
};

const std::string kCapPlusOne(kMaxReplyBodyBytes + 1, 'e');

const HostileCase kCases[] = {
    // A declared length far past the cap is no reason to refuse what did come.
    {.name = "ErrorDeclaringTwoGigabytesSendsTenBytesAndHolds",
     .script = answers("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 2147483648\r\n\r\n"
                       "0123456789",
                       true),
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 500,
     .statusLine = "HTTP/1.1 500 Internal Server Error",
     .body = "0123456789"},
    {.name = "ErrorWithABodyOneByteOverTheCap",
     .script = answers("HTTP/1.1 500 Oops\r\nContent-Length: " +
                       std::to_string(kCapPlusOne.size()) + "\r\n\r\n" + kCapPlusOne),
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 500,
     .statusLine = "HTTP/1.1 500 Oops",
     .bodySize = kMaxReplyBodyBytes,
     .bodyTruncated = true},
    {.name = "ErrorBodyUntilCloseOneByteOverTheCap",
     .script = answers("HTTP/1.0 502 Bad Gateway\r\n\r\n" + kCapPlusOne),
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 502,
     .statusLine = "HTTP/1.0 502 Bad Gateway",
     .bodySize = kMaxReplyBodyBytes,
     .bodyTruncated = true},
    // Exactly at the cap nothing was cut.
    {.name = "ErrorBodyExactlyAtTheCap",
     .script = answers("HTTP/1.0 500 Oops\r\n\r\n" + kCapPlusOne.substr(1)),
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 500,
     .statusLine = "HTTP/1.0 500 Oops",
     .bodySize = kMaxReplyBodyBytes},
    // The answer is in before the request is; the peer's close with the body unread
    // resets the connection under the client's write.
    {.name = "ForbiddenBeforeTheBodyIsRead",
     .script =
         [](LoopbackConnection& peer) {
             peer.readHead();
             peer.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\n\r\nno way");
             peer.close();
         },
     .requestBodyBytes = 120 * 1024,
     .runs = 25,
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 403,
     .statusLine = "HTTP/1.1 403 Forbidden",
     .body = "no way"},
    {.name = "ForbiddenBeforeABodyLargerThanAnySocketBuffer",
     .script =
         [](LoopbackConnection& peer) {
             peer.readHead();
             peer.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\n\r\nno way");
             peer.close();
         },
     .requestBodyBytes = 32u << 20,
     .runs = 3,
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 403,
     .statusLine = "HTTP/1.1 403 Forbidden",
     .body = "no way"},
    {.name = "LfLineEndsThenClose",
     .script = answers("HTTP/1.1 200 OK\nContent-Type: text/plain\n\nuntil close"),
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "until close"},
    {.name = "LfLineEndsKeptOpen",
     .script = answers("HTTP/1.1 200 OK\nContent-Length: 2\n\nok", true),
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "ok"},
    {.name = "MixedLineEndsKeptOpen",
     .script = answers("HTTP/1.1 200 OK\r\nContent-Length: 2\n\r\nok", true),
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "ok"},
    {.name = "LfInterimHeadThenLfReply",
     .script =
         answers("HTTP/1.1 100 Continue\n\nHTTP/1.1 201 Created\nContent-Length: 3\n\nnew", true),
     .statusCode = 201,
     .statusLine = "HTTP/1.1 201 Created",
     .body = "new"},
    {.name = "BlankLinesBeforeTheStatusLine",
     .script = answers("\r\n\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true),
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "ok"},
    {.name = "OnlyBlankLinesThenClose",
     .script = answers("\r\n\r\n\n"),
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ConnectionClosed,
     .reasonHolds = "read: the server closed the connection before a status line"},
    {.name = "LfHeadClosedInsideTheHeader",
     .script = answers("HTTP/1.1 200 OK\nContent-Le"),
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ConnectionClosed,
     .reasonHolds = "read: the server closed the connection inside the reply header"},
    // Other strictness stays: a line that is no header field is refused, by number.
    {.name = "AHeaderLineWithoutAColon",
     .script = answers("HTTP/1.1 200 OK\nContent-Length: 2\nno colon here\n\nok"),
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::Io,
     .reasonHolds = "read: reply header line 3 is no header field: \"no colon here\""},
    {.name = "AControlCharacterInAHeaderValue",
     .script = answers("HTTP/1.1 200 OK\r\nX-A: 1\r\nX-B: a\x01z\r\n\r\n"),
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::Io,
     .reasonHolds = "line 3 is no header field: \"X-B: a\\x01z\""},
    {.name = "ABareCarriageReturnInAHeaderLine",
     .script = answers("HTTP/1.1 200 OK\r\nX-A: 1\rX-B: 2\r\n\r\n"),
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::Io,
     .reasonHolds = "line 2 is no header field: \"X-A: 1\\x0dX-B: 2\""},
    {.name = "TwoContentLengths",
     .script = answers("HTTP/1.1 200 OK\nContent-Length: 2\nContent-Length: 3\n\nok"),
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::Io,
     .reasonHolds = "more than one Content-Length"},
    {.name = "AcceptThenReset",
     .script = [](LoopbackConnection& peer) { peer.reset(); },
     .runs = 25,
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ConnectionClosed,
     .reasonHolds = "the server reset the connection"},
    {.name = "ResetAfterReadingTheRequest",
     .script =
         [](LoopbackConnection& peer) {
             peer.readRequest();
             peer.reset();
         },
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ConnectionClosed,
     .reasonHolds = "read: the server reset the connection before a status line"},
};

class HostileReply : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileReply, EndsAsTheRowSays) {
    const HostileCase& row = GetParam();
    LoopbackServer server(row.script);
    ExchangeLimits limits;
    limits.errorBody = 200ms; // how long a held error body may stay quiet
    const std::string request(row.requestBodyBytes, 'r');
    for (int run = 0; run < row.runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        HttpClient client;
        const HttpOutcome outcome = client.post(server.url("/wx"), request, limits);

        EXPECT_EQ(outcome.kind, row.kind) << outcome.reason;
        EXPECT_EQ(outcome.statusCode, row.statusCode);
        EXPECT_EQ(outcome.statusLine, row.statusLine);
        if (!row.body.empty()) {
            EXPECT_EQ(outcome.body, row.body);
        } else {
            EXPECT_EQ(outcome.body.size(), row.bodySize);
        }
        EXPECT_EQ(outcome.bodyTruncated, row.bodyTruncated);
        // What is kept never outgrows the cap, whatever length was declared.
        EXPECT_LE(outcome.body.capacity(), 2 * kMaxReplyBodyBytes);
        EXPECT_EQ(outcome.error, row.error);
        EXPECT_NE(outcome.reason.find(row.reasonHolds), std::string::npos) << outcome.reason;
        if (::testing::Test::HasFailure()) {
            break; // one run's account of a wrong outcome is enough
        }
    }
}

std::string rowName(const ::testing::TestParamInfo<HostileCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileReply, ::testing::ValuesIn(kCases), rowName);

TEST(HostileReply, TheFinalReplysHeaderLinesComeWithTheOutcome) {
    LoopbackServer server(answers("HTTP/1.1 100 Continue\r\nX-Interim: dropped\r\n\r\n"
                                  "HTTP/1.1 404 Not Found\r\ncontent-ENCODING: gzip\n"
                                  "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Empty:\r\n"
                                  "Content-Length: 0\r\n\r\n"));
    HttpClient client;

    const HttpOutcome outcome = client.post(server.url("/wx"), "<xml/>");

    ASSERT_EQ(outcome.kind, OutcomeKind::ProtocolFailure) << outcome.reason;
    std::vector<std::pair<std::string, std::string>> fields;
    for (const HeaderField& field : outcome.headers) {
        fields.emplace_back(field.name, field.value);
    }
    const std::vector<std::pair<std::string, std::string>> expected{
        {"content-ENCODING", "gzip"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Empty", ""},
        {"Content-Length", "0"},
    };
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(client.cookies().all().size(), 2u) << "the cookies still reach the jar";
}

} // namespace
