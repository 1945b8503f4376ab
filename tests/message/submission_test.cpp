#include "message/message_type.h"
#include "message/notices.h"
#include "message/submission.h"
#include "message/system_text.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace vantrel {
namespace {

using testing::LoopbackServer;
using testing::RefusingPort;

const std::string kSeparator(" - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - "
                             "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - ");

// A notice block on an empty result area.
std::string block(std::string_view utf8Notice) {
    return " \r\n" + kSeparator + "\r\n" + systemFromUtf8(utf8Notice) + "\r\n \r\n";
}

// A notice block after a body that has no final line break.
std::string afterBody(const std::string& body, std::string_view utf8Notice) {
    return body + "\r\n \r\n" + kSeparator + "\r\n" + systemFromUtf8(utf8Notice) + "\r\n ";
}

const std::string kPreview = "<xml>\r\n<Content><![CDATA[\xE4\xBD\xA0 ]]></Content>\r\n</xml>";

enum class Target { Loopback, RefusedPort, Https, EmptyUrl };

struct SubmitCase {
    const char* name;
    int type;
    std::string content;
    std::string locationX = "23.1";
    std::string locationY = "113.2";
    Target target = Target::Loopback;
    std::string serverReply{}; // raw bytes the loopback server answers with
    std::string expectedArea{};
    FocusTarget expectedFocus = FocusTarget::Unchanged;
    bool expectSent = true;
};

void PrintTo(const SubmitCase& c, std::ostream* out) {
    *out << c.name;
}

std::string reply(const std::string& statusLine, const std::string& headers,
                  const std::string& body) {
    return statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

const std::string kOk = reply("HTTP/1.1 200 OK", "", "success");

class SubmissionTable : public ::testing::TestWithParam<SubmitCase> {};

TEST_P(SubmissionTable, ShowsWhatTheServerSaid) {
    const auto& c = GetParam();
    LoopbackServer server = LoopbackServer::replying(c.serverReply);
    RefusingPort refused;

    SubmissionFields fields;
    switch (c.target) {
    case Target::Loopback:
        fields.serverUrl = server.url("/wx");
        break;
    case Target::RefusedPort:
        fields.serverUrl = "http://127.0.0.1:" + std::to_string(refused.port()) + "/wx";
        break;
    case Target::Https:
        fields.serverUrl = "https://127.0.0.1:" + std::to_string(server.port()) + "/wx";
        break;
    case Target::EmptyUrl:
        break;
    }
    fields.token = "tok";
    fields.content = c.content;
    fields.locationX = c.locationX;
    fields.locationY = c.locationY;

    net::HttpClient client;
    const auto result = submitPushMessage(c.type, fields, kPreview, client);

    EXPECT_EQ(result.address, fields.serverUrl + "?token=tok");
    EXPECT_EQ(result.resultArea, c.expectedArea);
    EXPECT_EQ(result.focus, c.expectedFocus);
    EXPECT_EQ(result.sent, c.expectSent);
    const bool reachesServer = c.expectSent && c.target == Target::Loopback;
    EXPECT_EQ(server.connections(), reachesServer ? 1u : 0u);
    if (reachesServer) {
        const auto requests = server.requests(); // a copy: the server's list is guarded
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests.front();
        EXPECT_EQ(request.rfind("POST /wx?token=tok HTTP/1.0\r\n", 0), 0u) << request;
        // The body is the preview, byte for byte, in the system code page.
        const auto bodyAt = request.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos);
        EXPECT_EQ(request.substr(bodyAt + 4), kPreview);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Submission, SubmissionTable,
    ::testing::Values(
        SubmitCase{.name = "KeywordMissing",
                   .type = kTextMessage,
                   .content = "",
                   .serverReply = kOk,
                   .expectedArea = block(notices::kKeywordMissing),
                   .expectedFocus = FocusTarget::Content,
                   .expectSent = false},
        SubmitCase{.name = "MenuEventMissing",
                   .type = kMenuClickEvent,
                   .content = "",
                   .serverReply = kOk,
                   .expectedArea = block(notices::kMenuEventMissing),
                   .expectedFocus = FocusTarget::Content,
                   .expectSent = false},
        SubmitCase{.name = "OnlyLocationYMissing",
                   .type = kLocationMessage,
                   .content = "",
                   .locationY = "",
                   .serverReply = kOk,
                   .expectedArea = block(notices::kLocationMissing),
                   .expectedFocus = FocusTarget::LocationX,
                   .expectSent = false},
        SubmitCase{.name = "OnlyLocationXMissing",
                   .type = kLocationMessage,
                   .content = "",
                   .locationX = "",
                   .serverReply = kOk,
                   .expectedArea = block(notices::kLocationMissing),
                   .expectedFocus = FocusTarget::LocationX,
                   .expectSent = false},
        // A field test stops the submission before any address is looked at.
        SubmitCase{.name = "FieldTestBeforeAddress",
                   .type = kTextMessage,
                   .content = "",
                   .target = Target::EmptyUrl,
                   .expectedArea = block(notices::kKeywordMissing),
                   .expectedFocus = FocusTarget::Content,
                   .expectSent = false},
        SubmitCase{.name = "OneSpaceContentPasses",
                   .type = kTextMessage,
                   .content = " ",
                   .serverReply = kOk,
                   .expectedArea = "success"},
        SubmitCase{.name = "BlankLocationPasses",
                   .type = kLocationMessage,
                   .content = "",
                   .locationX = " ",
                   .locationY = " ",
                   .serverReply = kOk,
                   .expectedArea = "success"},
        SubmitCase{.name = "ImageWithoutContent",
                   .type = kImageMessage,
                   .content = "",
                   .serverReply = kOk,
                   .expectedArea = "success"},
        SubmitCase{.name = "Subscribe",
                   .type = kSubscribeEvent,
                   .content = "",
                   .locationX = "",
                   .locationY = "",
                   .serverReply = kOk,
                   .expectedArea = "success"},
        SubmitCase{.name = "Unsubscribe",
                   .type = kUnsubscribeEvent,
                   .content = "",
                   .locationX = "",
                   .locationY = "",
                   .serverReply = kOk,
                   .expectedArea = "success"},
        SubmitCase{.name = "ChineseReplyShown",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 200 OK", "", "<xml>\xE4\xB8\xAD</xml>"),
                   .expectedArea = systemFromUtf8("<xml>\xE4\xB8\xAD</xml>")},
        SubmitCase{.name = "BlankReplyIsNotEmpty",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 200 OK", "", " \r\n"),
                   .expectedArea = " \r\n"},
        SubmitCase{.name = "NotUtf8ReplyShownAsItStands",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 200 OK", "", "\xD6\xD0"),
                   .expectedArea = "\xD6\xD0"},
        SubmitCase{.name = "Empty200",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 200 OK", "", ""),
                   .expectedArea = block(notices::kEmptyReply)},
        SubmitCase{.name = "Status204",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = "HTTP/1.1 204 No Content\r\n\r\n",
                   .expectedArea = block(notices::kEmptyReply)},
        SubmitCase{.name = "RedirectWithBody",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 301 Moved Permanently",
                                        "Location: http://127.0.0.1:1/elsewhere\r\n", "moved"),
                   .expectedArea = afterBody("moved", notices::kServerError)},
        SubmitCase{.name = "NotFoundEmptyBody",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 404 Not Found", "", ""),
                   .expectedArea = block(notices::kServerError)},
        SubmitCase{.name = "ErrorBodyEndingInLineBreak",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 500 Internal Server Error", "", "oops\r\n"),
                   .expectedArea = "oops\r\n" + block(notices::kServerError)},
        // Shown as the bytes arrived, never decoded from UTF-8.
        SubmitCase{.name = "Utf8ErrorBodyUndecoded",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 500 Internal Server Error", "",
                                        "\xE9\x94\x99\xE8\xAF\xAF"),
                   .expectedArea = afterBody("\xE9\x94\x99\xE8\xAF\xAF", notices::kServerError)},
        // What a hostile or sloppy server sends reaches the window as it reaches the
        // command line: the client is the same.
        SubmitCase{.name = "HeadWithBareLineFeeds",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello",
                   .expectedArea = "hello"},
        SubmitCase{.name = "BlankLinesBeforeTheStatusLine",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = "\r\n\r\n\r\n" + reply("HTTP/1.1 200 OK", "", "ok"),
                   .expectedArea = "ok"},
        SubmitCase{.name = "ErrorBodyOverTheCapStillAnError",
                   .type = kTextMessage,
                   .content = "hi",
                   .serverReply = reply("HTTP/1.1 500 Internal Server Error", "",
                                        std::string(16u * 1024u * 1024u + 1u, 'x')),
                   .expectedArea = afterBody(std::string(16u * 1024u * 1024u, 'x'),
                                             notices::kServerError)},
        SubmitCase{.name = "RefusedPort",
                   .type = kTextMessage,
                   .content = "hi",
                   .target = Target::RefusedPort,
                   .expectedArea = block(notices::kTransportConnectionRefused)},
        SubmitCase{.name = "HttpsAddress",
                   .type = kTextMessage,
                   .content = "hi",
                   .target = Target::Https,
                   .expectedArea = block(notices::kTransportUnsupportedScheme)},
        SubmitCase{.name = "EmptyServerUrl",
                   .type = kTextMessage,
                   .content = "hi",
                   .target = Target::EmptyUrl,
                   .expectedArea = block(notices::kTransportUnsupportedScheme)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Submission, LeavesItsRequestValuesOnTheClient) {
    LoopbackServer server = LoopbackServer::replying(kOk);
    net::HttpClient client;
    SubmissionFields fields{server.url("/wx"), "tok", "hi", "", ""};

    submitPushMessage(kTextMessage, fields, kPreview, client);

    EXPECT_EQ(client.request().accept, "text/javascript");
    EXPECT_EQ(client.request().contentType, "application/xml");
    EXPECT_EQ(client.request().contentEncoding, "utf-8");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_NE(request.find("\r\nContent-Encoding: utf-8\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/xml\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nAccept: text/javascript\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(kPreview.size()) + "\r\n"),
              std::string::npos);
}

// The client is shared with the banner's GET: a submission stopped by its field test
// must leave it as the last exchange left it.
TEST(Submission, AFailedFieldTestLeavesTheClientsRequestValues) {
    LoopbackServer server = LoopbackServer::replying(kOk);
    const struct {
        const char* name;
        int type;
        SubmissionFields fields;
    } cases[] = {
        {"keyword", kTextMessage, {server.url("/wx"), "tok", "", "", ""}},
        {"menu event", kMenuClickEvent, {server.url("/wx"), "tok", "", "", ""}},
        {"location Y", kLocationMessage, {server.url("/wx"), "tok", "", "23.1", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::HttpClient client;
        client.request() = {.connection = "close",
                            .contentEncoding = "gzip",
                            .contentType = "text/plain",
                            .accept = "image/*",
                            .userAgent = "agent/1"};

        const SubmissionResult result = submitPushMessage(c.type, c.fields, kPreview, client);

        EXPECT_FALSE(result.sent);
        EXPECT_EQ(client.request().connection, "close");
        EXPECT_EQ(client.request().contentEncoding, "gzip");
        EXPECT_EQ(client.request().contentType, "text/plain");
        EXPECT_EQ(client.request().accept, "image/*");
        EXPECT_EQ(client.request().userAgent, "agent/1");
    }
    EXPECT_EQ(server.connections(), 0u);
}

TEST(Submission, UrlWithAQueryGetsASecondQuestionMark) {
    LoopbackServer server = LoopbackServer::replying(kOk);
    net::HttpClient client;
    SubmissionFields fields{server.url("/wx?app=1"), "", "hi", "", ""};

    const auto result = submitPushMessage(kTextMessage, fields, kPreview, client);

    EXPECT_EQ(result.address, server.url("/wx?app=1?token="));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().rfind("POST /wx?app=1?token= HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(result.resultArea, "success");
}

TEST(Submission, AddressIsPlainConcatenation) {
    EXPECT_EQ(submissionAddress("http://h/p ", " t&k"), "http://h/p ?token= t&k");
    EXPECT_EQ(submissionAddress("", ""), "?token=");
}

} // namespace
} // namespace vantrel
