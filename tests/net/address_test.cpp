// Which addresses are taken, what of them goes into the request, which are refused.

#include "net/http_address.h"

#include "net/ascii_text.h"

#include <gtest/gtest.h>

namespace {

using vantrel::net::AcceptedSchemes;
using vantrel::net::parseHttpAddress;
using vantrel::net::TransportError;

struct Taken {
    const char* address;
    const char* host;
    int port;
    const char* target;
    const char* hostHeader;
};

void expectTaken(const Taken& expected, AcceptedSchemes accepted) {
    SCOPED_TRACE(expected.address);
    const auto check = parseHttpAddress(expected.address, accepted);
    ASSERT_TRUE(check.address) << check.reason;
    EXPECT_EQ(check.address->tls,
              vantrel::net::ascii::lower(expected.address).starts_with("https:"));
    EXPECT_EQ(check.address->host, expected.host);
    EXPECT_EQ(check.address->port, expected.port);
    EXPECT_EQ(check.address->target, expected.target);
    EXPECT_EQ(check.address->hostHeader, expected.hostHeader);
}

TEST(HttpAddress, KeepsPathAndQueryAsWrittenAndNamesThePortOnlyWhenNot80) {
    const Taken cases[] = {
        {"http://example.com/wx api/\xE4\xB8\xAD?token=a b", "example.com", 80,
         "/wx api/\xE4\xB8\xAD?token=a b", "example.com"},
        {"HTTP://Example.com:8080", "Example.com", 8080, "/", "Example.com:8080"},
        {"http://h:80/p", "h", 80, "/p", "h"},
        {"http://h:/p", "h", 80, "/p", "h"},
        {"http://h?token=1", "h", 80, "/?token=1", "h"},
        {"http://h/p?a=1?token=2", "h", 80, "/p?a=1?token=2", "h"},
        {"http://h/p#part?token=2", "h", 80, "/p", "h"},
        {"http://[::1]:8081/p", "::1", 8081, "/p", "[::1]:8081"},
    };
    for (const auto& expected : cases) {
        expectTaken(expected, AcceptedSchemes::HttpOnly);
    }
}

TEST(HttpAddress, RefusesWhatCannotGoOnTheWireSafely) {
    const std::pair<std::string, TransportError> cases[] = {
        {"https://example.com/", TransportError::UnsupportedScheme},
        {"HTTPS://example.com/", TransportError::UnsupportedScheme},
        {"ftp://example.com/", TransportError::UnsupportedScheme},
        {"example.com/wx", TransportError::UnsupportedScheme},
        {"", TransportError::UnsupportedScheme},
        {"http://example.com/a\r\nHost: evil", TransportError::BadAddress},
        {std::string("http://example.com/a\0b", 22), TransportError::BadAddress},
        {"http://example.com/\t", TransportError::BadAddress},
        {"http://example.com/\x7F", TransportError::BadAddress},
        {"http:///wx", TransportError::BadAddress},
        {"http://?token=1", TransportError::BadAddress},
        {"http://example.com:0/", TransportError::BadAddress},
        {"http://example.com:65536/", TransportError::BadAddress},
        {"http://example.com:8o/", TransportError::BadAddress},
        {"http://exa mple.com/", TransportError::BadAddress},
        {"http://user:secret@example.com/", TransportError::BadAddress},
        {"http://[::1/", TransportError::BadAddress},
        {"http://[nonsense]/", TransportError::BadAddress},
    };
    for (const auto& [address, error] : cases) {
        SCOPED_TRACE(address);
        const auto check = parseHttpAddress(address);
        EXPECT_FALSE(check.address);
        EXPECT_EQ(check.error, error);
        EXPECT_EQ(check.reason.rfind("address: ", 0), 0u) << check.reason;
    }
}

// Only a caller that takes https gets it; its port and Host header follow that scheme.
TEST(HttpAddress, HttpsWhenTakenUses443AsItsOwnPort) {
    const Taken cases[] = {
        {"https://example.com/wx?token=1", "example.com", 443, "/wx?token=1", "example.com"},
        {"HTTPS://example.com:443", "example.com", 443, "/", "example.com"},
        {"https://example.com:/p", "example.com", 443, "/p", "example.com"},
        {"https://localhost:8443/p", "localhost", 8443, "/p", "localhost:8443"},
        {"https://example.com:80/p", "example.com", 80, "/p", "example.com:80"},
        {"https://[::1]/p", "::1", 443, "/p", "[::1]"},
        {"http://example.com/p", "example.com", 80, "/p", "example.com"},
    };
    for (const auto& expected : cases) {
        expectTaken(expected, AcceptedSchemes::HttpAndHttps);
    }
    const auto ftp = parseHttpAddress("ftp://example.com/", AcceptedSchemes::HttpAndHttps);
    EXPECT_EQ(ftp.error, TransportError::UnsupportedScheme);
    EXPECT_EQ(ftp.reason, "address: does not begin with http:// or https://");
}

} // namespace
