// HTTPS against a loopback server whose certificate the test made: what is trusted,
// what is refused and why, and that every step of the handshake keeps a time limit.

#include "net/http_client.h"

#include "loopback_server.h"
#include "test_certificates.h"
#include "tls_loopback_server.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using vantrel::net::HttpClient;
using vantrel::net::OutcomeKind;
using vantrel::net::TransportError;
using vantrel::testing::TempFile;
using vantrel::testing::TestCertificates;
using vantrel::testing::TlsLoopbackServer;

const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

// The server's certificate names "localhost" only, so 127.0.0.1 is the wrong name.
const TestCertificates& certificates() {
    static const TestCertificates made = vantrel::testing::makeTestCertificates("localhost");
    return made;
}

const TempFile& caFile() {
    static const TempFile file("test-ca.pem", certificates().caPem);
    return file;
}

TEST(Https, TheTrustedCaGivesTheReplyWithTheHostNameSentInTheHandshake) {
    TlsLoopbackServer server(certificates(), kReply);
    HttpClient client;
    client.tls().enabled = true;
    client.tls().caFile = caFile().path();
    const std::string body = "<xml><Content>hi</Content></xml>";

    const auto outcome = client.post(server.url("localhost", "/wx?token=t"), body);

    ASSERT_TRUE(outcome.isReply()) << outcome.reason;
    EXPECT_EQ(outcome.body, "hello");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              client.previewPost(server.url("localhost", "/wx?token=t"), body).bytes);
    EXPECT_NE(server.requests()[0].find("\r\nHost: localhost:" + std::to_string(server.port())),
              std::string::npos);
    EXPECT_EQ(server.serverNames(), std::vector<std::string>{"localhost"});
}

TEST(Https, EachRefusalNamesItsStepAndCause) {
    struct Case {
        const char* what;
        std::optional<std::string> caFile; // none: the system's store alone
        const char* host;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"a CA the system does not know", std::nullopt, "localhost",
         "tls handshake: certificate not signed by a trusted CA (unable to get local issuer "
         "certificate)"},
        // Both names, so the mistake shows whichever side it is on.
        {"a trusted certificate for another name", caFile().path(), "127.0.0.1",
         "tls handshake: host name mismatch: the certificate is for 'localhost', not for "
         "'127.0.0.1'"},
        {"a CA file that is not there", caFile().path() + ".missing", "localhost",
         "tls: CA file '" + caFile().path() + ".missing' could not be loaded"},
        {"a CA file that holds no certificate", "/dev/null", "localhost",
         "tls: CA file '/dev/null' could not be loaded"},
    };
    for (const auto& [what, trusted, host, reasonStart] : cases) {
        SCOPED_TRACE(what);
        TlsLoopbackServer server(certificates(), kReply);
        HttpClient client;
        client.tls().enabled = true;
        client.tls().caFile = trusted.value_or("");

        const auto outcome = client.post(server.url(host), "<xml/>");

        EXPECT_EQ(outcome.kind, OutcomeKind::OtherFailure);
        EXPECT_EQ(outcome.error, TransportError::Tls);
        EXPECT_EQ(outcome.reason.rfind(reasonStart, 0), 0u) << outcome.reason;
        EXPECT_TRUE(server.requests().empty()) << "nothing may be sent to an untrusted peer";
    }
}

TEST(Https, InsecureSkipsTheChecksUntilItIsTurnedOff) {
    TlsLoopbackServer server(certificates(), kReply);
    HttpClient client;
    client.tls().enabled = true;
    client.tls().insecure = true;

    // Neither the CA nor the name would pass a check.
    const auto outcome = client.get(server.url("127.0.0.1", "/wx?echostr=1"));
    ASSERT_TRUE(outcome.isReply()) << outcome.reason;
    EXPECT_EQ(outcome.body, "hello");
    EXPECT_EQ(server.serverNames(), std::vector<std::string>{""}) << "no SNI for an address";

    client.tls().insecure = false;
    const auto checked = client.get(server.url("127.0.0.1", "/wx?echostr=1"));
    EXPECT_EQ(checked.error, TransportError::Tls) << checked.reason;
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Https, TheWindowsClientStillRefusesHttpsWithoutConnecting) {
    TlsLoopbackServer server(certificates(), kReply);
    HttpClient client;
    client.tls().caFile = caFile().path(); // trusting a CA does not turn TLS on

    const auto outcome = client.post(server.url("localhost"), "<xml/>");
    const auto preview = client.previewPost(server.url("localhost"), "<xml/>");

    EXPECT_EQ(outcome.error, TransportError::UnsupportedScheme);
    EXPECT_EQ(outcome.reason, "address: https is not supported, only plain http://");
    EXPECT_EQ(preview.error, TransportError::UnsupportedScheme);
    EXPECT_TRUE(server.serverNames().empty()) << "no connection was made";
}

// Peers that are no TLS server at all: the handshake ends with a reason, never a hang.
TEST(Https, AHandshakeWithNoTlsServerEndsWithinItsLimitOrWithACause) {
    using vantrel::testing::LoopbackConnection;
    using vantrel::testing::LoopbackServer;
    struct Case {
        const char* what;
        LoopbackServer::Script script;
        TransportError error;
        const char* cause;
    };
    const Case cases[] = {
        {"a server that never answers",
         [](LoopbackConnection& connection) { connection.stall(10s); }, TransportError::Timeout,
         " did not complete it within 300 ms"},
        {"a plain HTTP server",
         [](LoopbackConnection& connection) {
             connection.readRequest(200ms); // takes the greeting, which never ends a head
             connection.send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
             connection.close();
         },
         TransportError::Tls, " did not answer in TLS; is it plain http:// there?"},
        {"a server that hangs up", [](LoopbackConnection& connection) { connection.close(); },
         TransportError::Tls, " closed the connection"},
    };
    for (const auto& [what, script, error, cause] : cases) {
        SCOPED_TRACE(what);
        LoopbackServer server(script);
        HttpClient client;
        client.tls().enabled = true;
        client.tls().insecure = true;
        vantrel::net::ExchangeLimits limits;
        limits.connect = 300ms;
        const std::string peer = "127.0.0.1:" + std::to_string(server.port());

        const auto outcome = client.post("https://" + peer + "/wx", "<xml/>", limits);

        EXPECT_EQ(outcome.error, error) << outcome.reason;
        EXPECT_EQ(outcome.reason.rfind("tls handshake: " + peer + cause, 0), 0u) << outcome.reason;
    }
}

} // namespace
