// What reaches the server, byte for byte, captured raw by the loopback peer.

#include "net/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

namespace {

using vantrel::net::HttpClient;
using vantrel::testing::LoopbackServer;

const std::string kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::string host(const LoopbackServer& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
}

// The values the submit command leaves on the client.
void setSubmissionValues(HttpClient& client) {
    client.request().accept = "text/javascript";
    client.request().contentType = "application/xml";
    client.request().contentEncoding = "utf-8";
}

TEST(RequestWire, PostAndGetCarryTheirExactHeadersBeforeAndAfterASubmission) {
    LoopbackServer server = LoopbackServer::replying(kOkReply);
    HttpClient client;
    // CR LF line ends and bytes of an 8-bit code page go out untouched.
    const std::string body = "<xml>\r\n<Content><![CDATA[\xD6\xD0]]></Content>\r\n</xml>";
    // Spaces and non-ASCII stay as written in the request line.
    const std::string pathAndQuery = "/wx api/\xE4\xB8\xAD?token=a b";

    ASSERT_TRUE(client.get(server.url("/images/banner.jpg")).isReply());
    ASSERT_TRUE(client.post(server.url(pathAndQuery), body).isReply());
    setSubmissionValues(client);
    ASSERT_TRUE(client.post(server.url(pathAndQuery), body).isReply());
    ASSERT_TRUE(client.get(server.url("/images/banner.jpg")).isReply());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "GET /images/banner.jpg HTTP/1.1\r\n"
                           "Content-Type: text/html\r\n" +
                               host(server) +
                               "Accept: text/html, */*\r\n"
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                               "\r\n");
    EXPECT_EQ(requests[1], "POST " + pathAndQuery +
                               " HTTP/1.0\r\n"
                               "Connection: keep-alive\r\n"
                               "Content-Type: text/html\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\n" + host(server) +
                               "Accept: text/html, */*\r\n"
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                               "\r\n" +
                               body);
    EXPECT_EQ(requests[2], "POST " + pathAndQuery +
                               " HTTP/1.0\r\n"
                               "Connection: keep-alive\r\n"
                               "Content-Encoding: utf-8\r\n"
                               "Content-Type: application/xml\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\n" + host(server) +
                               "Accept: text/javascript\r\n"
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                               "\r\n" +
                               body);
    // The values a Post left behind go out on the later Get, Connection included.
    EXPECT_EQ(requests[3], "GET /images/banner.jpg HTTP/1.1\r\n"
                           "Connection: keep-alive\r\n"
                           "Content-Encoding: utf-8\r\n"
                           "Content-Type: application/xml\r\n" +
                               host(server) +
                               "Accept: text/javascript\r\n"
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                               "\r\n");
    EXPECT_EQ(server.connections(), 4u) << "every call opens a connection of its own";
}

TEST(RequestWire, EmptyValuesAndAnEmptyBodyLeaveOnlyWhatHasAValue) {
    LoopbackServer server = LoopbackServer::replying(kOkReply);
    HttpClient client;
    client.request().contentType.clear();
    client.request().userAgent.clear();

    ASSERT_TRUE(client.post(server.url(), "").isReply());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "POST / HTTP/1.0\r\n"
                           "Connection: keep-alive\r\n"
                           "Content-Length: 0\r\n" +
                               host(server) + "Accept: text/html, */*\r\n\r\n");
}

TEST(RequestWire, AValueWithALineBreakIsRefusedBeforeAnythingIsSent) {
    LoopbackServer server = LoopbackServer::replying(kOkReply);
    HttpClient client;
    client.request().accept = "text/html\r\nX-Injected: 1";

    const auto outcome = client.get(server.url());

    EXPECT_EQ(outcome.kind, vantrel::net::OutcomeKind::OtherFailure);
    EXPECT_NE(outcome.reason.find("Accept"), std::string::npos) << outcome.reason;
    client.request().accept = "text/html";
    ASSERT_TRUE(client.get(server.url("/after")).isReply());
    ASSERT_EQ(server.requests().size(), 1u) << "only the request after the refused one arrived";
    EXPECT_EQ(server.requests()[0].rfind("GET /after ", 0), 0u);
}

} // namespace

namespace {

// A preview is only worth showing if it is what the next call really sends,
// cookies and the keep-alive a POST adds included.
TEST(RequestPreview, IsExactlyWhatTheNextCallSends) {
    LoopbackServer server([](vantrel::testing::LoopbackConnection& connection) {
        connection.readRequest();
        connection.send(
            "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; Path=/\r\nContent-Length: 2\r\n\r\nok");
    });
    HttpClient client;
    const std::string first = client.previewGet(server.url("/wx?echostr=1")).bytes;
    ASSERT_TRUE(client.get(server.url("/wx?echostr=1")).isReply());
    setSubmissionValues(client);
    const std::string body = "<xml>\r\n</xml>";
    const std::string second = client.previewPost(server.url("/wx?token=t"), body).bytes;
    ASSERT_TRUE(client.post(server.url("/wx?token=t"), body).isReply());

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(first, received[0]);
    EXPECT_EQ(second, received[1]);
    EXPECT_NE(second.find("Connection: keep-alive\r\n"), std::string::npos);
    EXPECT_NE(second.find("Cookie: sid=42\r\n"), std::string::npos);
}

TEST(RequestPreview, SaysWhyARequestWouldBeRefused) {
    HttpClient client;
    const auto refused = client.previewPost("https://127.0.0.1/wx", "");
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(refused.error, vantrel::net::TransportError::UnsupportedScheme);
    EXPECT_FALSE(refused.reason.empty());
}

} // namespace

namespace {

using vantrel::net::RequestStyle;

// The platform's request: HTTP/1.1, Host first, the editable headers in their order,
// Content-Length last, and nothing of the window's values.
TEST(RequestWire, PlatformStyleCarriesItsHeadersWithTheEditsApplied) {
    struct Case {
        std::vector<std::string> edits;
        std::string headers; // between Host and Content-Length
    };
    const std::string rest =
        "User-Agent: Mozilla/4.0\r\nAccept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n";
    const Case cases[] = {
        {{}, "Content-Type: text/xml\r\nConnection: keep-alive\r\n" + rest},
        {{"User-Agent: curl/8", "X-Trace: 1"},
         "Content-Type: text/xml\r\nConnection: keep-alive\r\nUser-Agent: curl/8\r\n"
         "Accept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nX-Trace: 1\r\n"},
        {{"Content-Type: application/xml"},
         "Content-Type: application/xml\r\nConnection: keep-alive\r\n" + rest},
        {{"connection:"}, "Content-Type: text/xml\r\n" + rest},
        {{"Content-Type:", "Connection: close",
          "Pragma:", "Cache-Control:", "Accept:", "User-Agent:"},
         "Connection: close\r\n"},
    };
    const std::string body = "<xml><MsgType><![CDATA[text]]></MsgType></xml>";
    for (const auto& [edits, headers] : cases) {
        SCOPED_TRACE(edits.empty() ? std::string("defaults") : edits.front());
        LoopbackServer server = LoopbackServer::replying(kOkReply);
        HttpClient client;
        client.request().style = RequestStyle::Platform;
        for (const auto& edit : edits) {
            ASSERT_EQ(client.request().headers.edit(edit), std::nullopt);
        }
        const std::string address = server.url("/wx?signature=s&timestamp=1&nonce=2");
        const std::string preview = client.previewPost(address, body).bytes;

        ASSERT_TRUE(client.post(address, body).isReply());

        const std::string expected =
            "POST /wx?signature=s&timestamp=1&nonce=2 HTTP/1.1\r\n" + host(server) + headers +
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], expected);
        EXPECT_EQ(preview, expected);
    }
}

// A GET has no body to type or measure, and the platform keeps no cookies.
TEST(RequestWire, PlatformStyleGetLeavesOutBodyHeadersAndCookies) {
    LoopbackServer server([](vantrel::testing::LoopbackConnection& connection) {
        connection.readRequest();
        connection.send(
            "HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; Path=/\r\nContent-Length: 2\r\n\r\nok");
    });
    HttpClient client;
    client.request().style = RequestStyle::Platform;
    ASSERT_TRUE(client.get(server.url("/wx?echostr=e")).isReply());
    ASSERT_TRUE(client.get(server.url("/wx?echostr=e")).isReply());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string expected =
        "GET /wx?echostr=e HTTP/1.1\r\n" + host(server) +
        "Connection: keep-alive\r\nUser-Agent: Mozilla/4.0\r\n"
        "Accept: */*\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
    EXPECT_EQ(requests[0], expected);
    EXPECT_EQ(requests[1], expected) << "a cookie the server set is not sent back";
}

} // namespace
