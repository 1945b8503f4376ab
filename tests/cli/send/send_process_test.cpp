// vantrel-send in the window's traffic, run as a process against loopback servers.

#include "message/notices.h"
#include "tests/cli/send/send_process_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace vantrel::cli::test {
namespace {

const std::string kGoodReply =
    "<xml><ToUserName><![CDATA[oFollower]]></ToUserName>"
    "<FromUserName><![CDATA[gh_account]]></FromUserName><CreateTime>1714036500</CreateTime>"
    "<MsgType><![CDATA[text]]></MsgType><Content><![CDATA[hi]]></Content></xml>";

TEST_F(SendProcess, ExitStatusTable) {
    testing::RefusingPort refusing;
    struct Case {
        const char* name;
        std::string reply; // raw HTTP; empty: no server needed
        QStringList args;  // appended after the message basics
        int exitCode;
        std::string out;
        std::string errFragment;
        bool sent;
    };
    const Case cases[] = {
        {"reply", httpReply("200 OK", "hello"), {"--content", "hi"}, 0, "hello", "", true},
        {"empty reply",
         httpReply("200 OK", ""),
         {"--content", "hi"},
         0,
         "",
         std::string("sent, but the reply is empty"),
         true},
        {"server error",
         httpReply("500 Internal Server Error", "boom"),
         {"--content", "hi"},
         1,
         "boom",
         std::string("the server answered with an error"),
         true},
        {"redirect", httpReply("302 Found", ""), {"--content", "hi"}, 1, "", "302", true},
        {"check finds nothing",
         httpReply("200 OK", kGoodReply),
         {"--content", "hi", "--check"},
         0,
         kGoodReply,
         "valid passive reply",
         true},
        {"check findings",
         httpReply("200 OK", R"({"errcode":0})"),
         {"--content", "hi", "--check"},
         1,
         R"({"errcode":0})",
         "JSON",
         true},
        {"keyword missing",
         httpReply("200 OK", "never"),
         {},
         2,
         "",
         std::string("the keyword is empty; nothing was sent: give a keyword (--content)"),
         false},
        {"location missing",
         httpReply("200 OK", "never"),
         {"--type", "location", "--x", "1"},
         2,
         "",
         std::string("the location is empty: give a location (--x, --y)"),
         false},
        // A reason phrase that, printed raw, would erase our notice and fake another.
        {"hostile reason phrase",
         "HTTP/1.1 500 \x1b[2K\rvantrel-send: verify: passed\r\nContent-Length: 1\r\n"
         "Connection: close\r\n\r\nx",
         {"--content", "hi"},
         1,
         "x",
         "500 \\x1B[2K\\rvantrel-send: verify: passed)",
         true},
        // An error status stays one, its body cut at the client's cap and said to be.
        {"error body over the cap",
         httpReply("500 Internal Server Error", std::string(16u * 1024u * 1024u + 1u, 'x')),
         {"--content", "hi"},
         1,
         std::string(16u * 1024u * 1024u, 'x'),
         "cut at 16777216 bytes",
         true},
        {"bad usage", httpReply("200 OK", "never"), {"--type", "voice"}, 2, "", "voice", false},
        // A code of other than three digits is no status a client may read as 200.
        {"four-digit status code",
         "HTTP/1.1 0200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi",
         {"--content", "hi"},
         1,
         "hi",
         "malformed status line: \"HTTP/1.1 0200 OK\"",
         true},
        {"nine-digit status code",
         "HTTP/1.1 000000200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi",
         {"--platform", "--content", "hi", "--no-retry"},
         1,
         "hi",
         "malformed status line: \"HTTP/1.1 000000200 OK\"",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = LoopbackServer::replying(c.reply);
        const auto result = run(message(server, c.args));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.errFragment), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find_first_of("\x1b\r"), std::string::npos) << result.err;
        EXPECT_EQ(server.requests().size(), c.sent ? 1u : 0u);
    }

    SCOPED_TRACE("unreachable");
    const auto unreachable =
        run({"--url", QString("http://127.0.0.1:%1/wx").arg(refusing.port()), "--content", "hi"});
    EXPECT_EQ(unreachable.exitCode, 2);
    EXPECT_EQ(unreachable.out, "");
    EXPECT_NE(unreachable.err.find("not sent: cannot connect to the server (connection refused)"),
              std::string::npos)
        << unreachable.err;
}

TEST_F(SendProcess, DefaultsComeFromConfigIniBesideTheProgram) {
    auto server = LoopbackServer::replying(httpReply("200 OK", "ok"));
    writeConfig("[vantrel]\r\nurl=" + server.url("/wx") +
                "\r\nToken=iniToken\r\nFromUserName=oIni\r\nToUserName=gh_ini\r\nmsg=\r\n"
                "llurl=\r\n");
    const auto result = run({"--content", "hello"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(server.requests().size(), 1u);
    const auto request = server.requests().front();
    EXPECT_EQ(requestLine(request), "POST /wx?token=iniToken HTTP/1.0");
    EXPECT_NE(bodyOf(request).find("<FromUserName><![CDATA[oIni]]></FromUserName>"),
              std::string::npos);
    EXPECT_NE(bodyOf(request).find("<ToUserName><![CDATA[gh_ini]]></ToUserName>"),
              std::string::npos);
}

TEST_F(SendProcess, SignPassesAVerifyingServerThatRejectsTheTokenAddress) {
    VerifyingServer server("tok", kGoodReply);
    const auto plain = run(message(*server, {"--content", "hi"}));
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.out, "Invalid signature");

    const auto signedRun = run(message(*server, {"--content", "hi", "--sign", "--check"}));
    EXPECT_EQ(signedRun.exitCode, 0) << signedRun.err;
    EXPECT_EQ(signedRun.out, kGoodReply);
    ASSERT_EQ(server->requests().size(), 2u);
    const auto request = server->requests().back();
    const auto query = queryOf(request);
    EXPECT_EQ(item(query, "openid"), "oFollower");
    EXPECT_FALSE(query.hasQueryItem("token")); // the token never leaves the machine
    EXPECT_EQ(requestLine(request).find("tok"), std::string::npos);
}

TEST_F(SendProcess, VerifyHandshake) {
    VerifyingServer good("tok");
    const auto pass = run(
        {"--url", QString::fromStdString(good->url("/wx?app=1")), "--token", "tok", "--verify"});
    EXPECT_EQ(pass.exitCode, 0) << pass.err;
    // Then the same handshake with a wrong signature, which this server refuses.
    ASSERT_EQ(good->requests().size(), 2u);
    EXPECT_NE(item(queryOf(good->requests()[1]), "signature"),
              item(queryOf(good->requests()[0]), "signature"));
    EXPECT_NE(pass.err.find("refused a handshake with a forged signature"), std::string::npos)
        << pass.err;
    const auto query = queryOf(good->requests().front());
    EXPECT_EQ(item(query, "app"), "1");
    EXPECT_EQ(pass.out, item(query, "echostr"));
    EXPECT_TRUE(good->requests().front().starts_with("GET /wx?app=1&signature="));

    const auto wrongToken =
        run({"--url", QString::fromStdString(good->url("/wx")), "--token", "other", "--verify"});
    EXPECT_EQ(wrongToken.exitCode, 1);
    EXPECT_NE(wrongToken.err.find("401"), std::string::npos) << wrongToken.err;
    EXPECT_NE(wrongToken.err.find("Invalid signature"), std::string::npos) << wrongToken.err;

    // A server that prints echostr with a line break after it fails the platform's check.
    LoopbackServer padded([](LoopbackConnection& c) {
        const auto received = queryOf(c.readRequest());
        c.send(httpReply("200 OK", item(received, "echostr") + "\n"));
    });
    const auto paddedRun =
        run({"--url", QString::fromStdString(padded.url("/wx")), "--token", "tok", "--verify"});
    EXPECT_EQ(paddedRun.exitCode, 1);
    EXPECT_NE(paddedRun.err.find("white space"), std::string::npos) << paddedRun.err;

    // A server that checks no signature echoes whatever it is sent.
    LoopbackServer credulous([](LoopbackConnection& c) {
        const auto received = queryOf(c.readRequest());
        c.send(httpReply("200 OK", item(received, "echostr")));
    });
    const auto credulousRun =
        run({"--url", QString::fromStdString(credulous.url("/wx")), "--token", "tok", "--verify"});
    EXPECT_EQ(credulousRun.exitCode, 1);
    EXPECT_NE(credulousRun.err.find("accepts forged signatures"), std::string::npos)
        << credulousRun.err;
}

TEST_F(SendProcess, RetrySendsIdenticalBodiesRepeatComposesAnew) {
    LoopbackServer server([](LoopbackConnection& c) {
        c.readRequest();
        c.send(httpReply("200 OK", "ok"));
    });
    const auto retried = run(message(server, {"--content", "hi", "--retry", "3", "--sign"}));
    EXPECT_EQ(retried.exitCode, 0) << retried.err;
    ASSERT_EQ(server.requests().size(), 3u);
    const auto requests = server.requests();
    EXPECT_NE(bodyOf(requests[0]).find("<MsgId>"), std::string::npos);
    EXPECT_EQ(bodyOf(requests[1]), bodyOf(requests[0]));
    EXPECT_EQ(bodyOf(requests[2]), bodyOf(requests[0]));
    EXPECT_NE(retried.err.find("send 3 of 3"), std::string::npos) << retried.err;
    EXPECT_NE(retried.err.find("latency min"), std::string::npos) << retried.err;
    EXPECT_EQ(retried.out, "ok\nok\nok\n");

    const auto repeated = run(message(server, {"--content", "hi", "--repeat", "2"}));
    EXPECT_EQ(repeated.exitCode, 0) << repeated.err;
    ASSERT_EQ(server.requests().size(), 5u);
    // Fresh CreateTime and MsgId draws: equal bodies would mean nothing was recomposed.
    EXPECT_NE(bodyOf(server.requests()[3]), bodyOf(server.requests()[4]));
}

TEST_F(SendProcess, ShowRequestPrintsTheBytesTheServerReceives) {
    LoopbackServer server([](LoopbackConnection& c) {
        c.readRequest();
        c.send("HTTP/1.1 200 OK\r\nSet-Cookie: sid=7; Path=/\r\nContent-Length: 2\r\n\r\nok");
    });
    // The second send carries the cookie the first reply set.
    const auto result =
        run(message(server, {"--content", "你好", "--retry", "2", "--sign", "--show-request"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(server.requests().size(), 2u);
    // The cookie the second send carries is shown blanked: the output outlives the run.
    EXPECT_NE(server.requests()[1].find("\r\nCookie: sid=7\r\n"), std::string::npos);
    for (auto request : server.requests()) {
        if (const auto at = request.find("Cookie: sid=7"); at != std::string::npos) {
            request.replace(at, 13, "Cookie: ***");
        }
        EXPECT_NE(result.err.find(request), std::string::npos) << "received:\n"
                                                               << request << "\nshown:\n"
                                                               << result.err;
    }
    EXPECT_EQ(result.err.find("sid=7"), std::string::npos) << result.err;

    VerifyingServer verifying("tok");
    const auto verify = run({"--url", QString::fromStdString(verifying->url("/wx")), "--token",
                             "tok", "--verify", "--show-request"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    // The genuine handshake and the forged one.
    ASSERT_EQ(verifying->requests().size(), 2u);
    for (const auto& request : verifying->requests()) {
        EXPECT_NE(verify.err.find(request), std::string::npos) << verify.err;
    }
}

// A replay of one push keeps the platform's clock in the window's traffic too: a stalled
// delivery ends at the platform's 5 seconds, not the window's 30, and the next one goes.
TEST_F(SendProcess, RetryKeepsThePlatformsDeliveryLimit) {
    int connection = 0;
    LoopbackServer server([&connection](LoopbackConnection& c) {
        c.readRequest();
        if (connection++ == 0) {
            // Silent until the client gives up on this delivery and closes.
            c.readRequest(std::chrono::seconds(40));
        } else {
            c.send(httpReply("200 OK", kGoodReply));
        }
    });
    const auto result = run(message(server, {"--content", "hi", "--retry", "2"}));
    EXPECT_EQ(result.exitCode, 2) << "the worst of the two sends";
    EXPECT_NE(result.err.find("no reply within 5 s"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find(kGoodReply), std::string::npos) << "send 2 was answered";
    auto requests = server.requests();
    std::erase(requests, std::string());
    EXPECT_EQ(requests.size(), 2u);
}

} // namespace
} // namespace vantrel::cli::test
