// How each kind of answer, or its absence, is classified. One row per situation; the
// scripted loopback peer misbehaves exactly as the row says.

#include "net/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

using namespace std::chrono_literals;
using vantrel::net::ExchangeLimits;
using vantrel::net::HttpClient;
using vantrel::net::OutcomeKind;
using vantrel::net::TransportError;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;
using vantrel::testing::RefusingPort;

enum class Peer {
    Sends,          // reads the request, sends `reply`, closes
    SendsThenHolds, // reads the request, sends `reply`, holds the line open, then sends `late`
    Refuses,        // nothing listens on the port
    NeverReached,   // listens, but the address must be refused before connecting
};

struct OutcomeCase {
    const char* name = "";
    Peer peer = Peer::Sends;
    std::string reply{};
    std::string scheme = "http://"; // before 127.0.0.1 and the peer's port
    std::string path = "/submit?token=t";
    OutcomeKind kind = OutcomeKind::Reply;
    int statusCode = -1;
    std::string statusLine{};
    std::string body{};
    TransportError error = TransportError::None;
    std::string failedStep{}; // how the reason of an other failure begins
    std::size_t maxBodyBytes = vantrel::net::kMaxReplyBodyBytes;
    std::chrono::milliseconds replyLimit = vantrel::net::kReplyTimeLimit;
};

const std::string kLate = "-late";
const std::string kSentinelReply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

const OutcomeCase kCases[] = {
    {.name = "Ok",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "hello"},
    // The stray bytes and the open connection would end up in the body of a client
    // that looked for one after a 204.
    {.name = "NoContent",
     .peer = Peer::SendsThenHolds,
     .reply = "HTTP/1.1 204 No Content\r\n\r\nstray",
     .statusCode = 204,
     .statusLine = "HTTP/1.1 204 No Content"},
    {.name = "OkWithLocation",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 200 OK\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 4\r\n\r\nbody",
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "body"},
    {.name = "MovedWithBody",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1:1/x\r\n"
              "Content-Length: 5\r\n\r\nmoved",
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 301,
     .statusLine = "HTTP/1.1 301 Moved Permanently",
     .body = "moved"},
    {.name = "NotFoundEmptyBody",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 404,
     .statusLine = "HTTP/1.1 404 Not Found"},
    {.name = "StatusLineWithoutNumber",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 abc OK\r\nContent-Length: 4\r\n\r\noops",
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = -1,
     .statusLine = "HTTP/1.1 abc OK",
     .body = "oops"},
    {.name = "ContinueThenOk",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
              "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "ok"},
    {.name = "ChunkedBody",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
              "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
     .statusCode = 200,
     .statusLine = "HTTP/1.1 200 OK",
     .body = "hello world"},
    {.name = "BodyEndedByClose",
     .peer = Peer::Sends,
     .reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nto the end",
     .statusCode = 200,
     .statusLine = "HTTP/1.0 200 OK",
     .body = "to the end"},
    {.name = "ClosedBeforeStatusLine",
     .peer = Peer::Sends,
     .reply = "",
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ConnectionClosed,
     .failedStep = "read:"},
    {.name = "RefusedPort",
     .peer = Peer::Refuses,
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ConnectionRefused,
     .failedStep = "connect:"},
    {.name = "HttpsAddress",
     .peer = Peer::NeverReached,
     .scheme = "https://",
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::UnsupportedScheme,
     .failedStep = "address:"},
    {.name = "AddressWithoutScheme",
     .peer = Peer::NeverReached,
     .scheme = "",
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::UnsupportedScheme,
     .failedStep = "address:"},
    {.name = "AddressWithCrLf",
     .peer = Peer::NeverReached,
     .path = "/submit\r\nX-Injected: 1",
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::BadAddress,
     .failedStep = "address:"},
    {.name = "DeclaredBodyOverTheCap",
     .peer = Peer::Sends,
     .reply = "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n12345678901234567",
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ReplyTooLarge,
     .failedStep = "read:",
     .maxBodyBytes = 16},
    {.name = "BodyUntilCloseOverTheCap",
     .peer = Peer::Sends,
     .reply = "HTTP/1.0 200 OK\r\n\r\n12345678901234567",
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::ReplyTooLarge,
     .failedStep = "read:",
     .maxBodyBytes = 16},
    // The error body is what arrived before the line went quiet for the error-body
    // limit; a client without that limit would wait for the late bytes.
    {.name = "ErrorHeadersThenStall",
     .peer = Peer::SendsThenHolds,
     .reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 100\r\n\r\npartial",
     .kind = OutcomeKind::ProtocolFailure,
     .statusCode = 500,
     .statusLine = "HTTP/1.1 500 Internal Server Error",
     .body = "partial"},
    {.name = "ReplyBodyStallsPastTheReplyLimit",
     .peer = Peer::SendsThenHolds,
     .reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial",
     .kind = OutcomeKind::OtherFailure,
     .error = TransportError::Timeout,
     .failedStep = "read:",
     .replyLimit = 300ms},
};

LoopbackServer::Script scriptFor(const OutcomeCase& row) {
    return [row](LoopbackConnection& connection) {
        connection.readRequest();
        // A refused address never arrives; what does is the sentinel that proves it.
        connection.send(row.peer == Peer::NeverReached ? kSentinelReply : row.reply);
        if (row.peer == Peer::SendsThenHolds) {
            connection.stall(20s);
            connection.send(kLate);
        }
        connection.close();
    };
}

std::string addressFor(const OutcomeCase& row, const LoopbackServer& server,
                       const RefusingPort& refusing) {
    const auto port = row.peer == Peer::Refuses ? refusing.port() : server.port();
    return row.scheme + "127.0.0.1:" + std::to_string(port) + row.path;
}

class ExchangeOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ExchangeOutcome, IsClassifiedAsTheRowSays) {
    const OutcomeCase& row = GetParam();
    LoopbackServer server(scriptFor(row));
    RefusingPort refusing;
    ExchangeLimits limits;
    limits.maxBodyBytes = row.maxBodyBytes;
    limits.reply = row.replyLimit;
    HttpClient client;

    const auto outcome = client.post(addressFor(row, server, refusing), "<xml/>", limits);

    EXPECT_EQ(outcome.kind, row.kind) << outcome.reason;
    EXPECT_EQ(outcome.statusCode, row.statusCode);
    EXPECT_EQ(outcome.statusLine, row.statusLine);
    EXPECT_EQ(outcome.body, row.body);
    EXPECT_EQ(outcome.error, row.error);
    if (row.kind == OutcomeKind::OtherFailure) {
        EXPECT_EQ(outcome.reason.rfind(row.failedStep, 0), 0u) << outcome.reason;
    }
    if (row.peer == Peer::NeverReached) {
        // The peer serves connections in order, so once this one is answered any
        // earlier connection would have been counted.
        ASSERT_TRUE(client.get(server.url("/sentinel")).isReply());
        EXPECT_EQ(server.connections(), 1u) << "the refused address reached the server";
    } else if (row.peer != Peer::Refuses) {
        EXPECT_EQ(server.requests().size(), 1u) << "no redirect followed, no retry";
    }
}

// The row's name, not its bytes, in test listings and failures.
void PrintTo(const OutcomeCase& row, std::ostream* out) {
    *out << row.name;
}

std::string rowName(const ::testing::TestParamInfo<OutcomeCase>& row) {
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ExchangeOutcome, ::testing::ValuesIn(kCases), rowName);

TEST(ExchangeOutcomeGet, AReplyBodyLandsInTheOutcomeLikeAPostOne) {
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    LoopbackServer server = LoopbackServer::replying(
        "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 11\r\n\r\n" + jpeg);
    HttpClient client;

    const auto outcome = client.get(server.url("/images/banner.jpg"));

    ASSERT_TRUE(outcome.isReply()) << outcome.reason;
    EXPECT_EQ(outcome.body, jpeg);
}

} // namespace
