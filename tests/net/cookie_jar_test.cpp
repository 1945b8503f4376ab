// Cookies go back only to the hosts and paths they belong to.

#include "net/cookie_jar.h"
#include "net/http_client.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using vantrel::net::CookieJar;
using vantrel::net::HttpClient;
using vantrel::testing::LoopbackConnection;
using vantrel::testing::LoopbackServer;

std::string cookieHeaderOf(const std::string& request) {
    const auto at = request.find("\r\nCookie: ");
    if (at == std::string::npos) {
        return "(none)";
    }
    const auto start = at + 10;
    return request.substr(start, request.find("\r\n", start) - start);
}

TEST(CookiesOverTheWire, ComeBackOnLaterRequestsOnlyWhereHostAndPathMatch) {
    // The first reply is an error: its cookies count all the same.
    LoopbackServer server([first = true](LoopbackConnection& connection) mutable {
        connection.readRequest();
        if (first) {
            first = false;
            connection.send("HTTP/1.1 404 Not Found\r\n"
                            "Set-Cookie: app=1; Path=/app\r\n"
                            "Set-Cookie: site=2; Path=/\r\n"
                            "Set-Cookie: folder=3\r\n"
                            "Set-Cookie: foreign=4; Domain=example.com\r\n"
                            "Content-Length: 0\r\n\r\n");
        } else {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        }
        connection.close();
    });
    const std::string port = std::to_string(server.port());
    HttpClient client;

    ASSERT_EQ(client.post(server.url("/set/here?token=x"), "").statusCode, 404);
    client.get("http://127.0.0.1:" + port + "/app/page");
    client.get("http://127.0.0.1:" + port + "/set/other");
    client.get("http://127.0.0.1:" + port + "/other");
    // Same server, other name: the cookies were set by 127.0.0.1 alone.
    client.get("http://localhost:" + port + "/app/page");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(cookieHeaderOf(requests[0]), "(none)");
    EXPECT_EQ(cookieHeaderOf(requests[1]), "app=1; site=2");
    // Without a Path attribute the cookie belongs to the folder of the request that set it.
    EXPECT_EQ(cookieHeaderOf(requests[2]), "folder=3; site=2");
    EXPECT_EQ(cookieHeaderOf(requests[3]), "site=2");
    EXPECT_EQ(cookieHeaderOf(requests[4]), "(none)");
}

TEST(CookieJar, DomainCookiesReachTheDomainAndNamesUnderItNotNamesThatMerelyContainIt) {
    CookieJar jar;
    jar.store("shared=1; Domain=.Example.com", "www.example.com", "/");
    jar.store("own=2", "www.example.com", "/");

    EXPECT_EQ(jar.headerFor("www.example.com", "/"), "shared=1; own=2");
    EXPECT_EQ(jar.headerFor("example.com", "/"), "shared=1");
    EXPECT_EQ(jar.headerFor("API.example.com", "/x"), "shared=1");
    EXPECT_EQ(jar.headerFor("badexample.com", "/"), "");
    EXPECT_EQ(jar.headerFor("example.com.evil.net", "/"), "");
    EXPECT_EQ(jar.headerFor("sub.www.example.com", "/"), "shared=1");
}

TEST(CookieJar, RefusesCookiesForOtherDomainsAndTlsOnlyOnes) {
    CookieJar jar;
    jar.store("a=1; Domain=other.com", "www.example.com", "/");
    jar.store("b=2; Domain=www.example.com.evil", "www.example.com", "/");
    jar.store("c=3; Domain=0.0.1", "127.0.0.1", "/");
    jar.store("d=4; Secure", "www.example.com", "/");
    jar.store("no-equals-sign", "www.example.com", "/");

    EXPECT_TRUE(jar.all().empty());
}

TEST(CookieJar, ALaterCookieReplacesAndAnExpiredOneDeletes) {
    CookieJar jar;
    jar.store("id=old; Path=/", "h", "/");
    jar.store("keep=1; Path=/", "h", "/");
    jar.store("id=new; Path=/", "h", "/");
    EXPECT_EQ(jar.headerFor("h", "/"), "id=new; keep=1");

    jar.store("id=gone; Path=/; Max-Age=0", "h", "/");
    EXPECT_EQ(jar.headerFor("h", "/"), "keep=1");

    jar.store("keep=x; Path=/; Expires=Thu, 01 Jan 1970 00:00:01 GMT", "h", "/");
    EXPECT_EQ(jar.headerFor("h", "/"), "");

    // A date in the future keeps the cookie; Max-Age wins over Expires.
    jar.store("later=1; Path=/; Expires=Fri, 31-Dec-2100 23:59:59 GMT", "h", "/");
    jar.store("short=1; Path=/; Max-Age=0; Expires=Fri, 31 Dec 2100 23:59:59 GMT", "h", "/");
    EXPECT_EQ(jar.headerFor("h", "/"), "later=1");
}

// Found by fuzzing (the undefined-behaviour sanitizer): a far Max-Age, or the common
// "never" of an Expires in 9999, overflowed the clock's nanoseconds, and the cookie could
// come out already expired.
TEST(CookieJar, FarExpiriesKeepTheCookieForTheRun) {
    CookieJar jar;
    jar.store("huge=1; Path=/; Max-Age=99999999999999999999", "h", "/");
    jar.store("twelve=2; Path=/; Max-Age=999999999999", "h", "/");
    jar.store("never=3; Path=/; Expires=Fri, 31 Dec 9999 23:59:59 GMT", "h", "/");

    EXPECT_EQ(jar.headerFor("h", "/"), "huge=1; twelve=2; never=3");
    const auto inAHundredYears = std::chrono::system_clock::now() + std::chrono::years(100);
    for (const auto& cookie : jar.all()) {
        ASSERT_TRUE(cookie.expires.has_value()) << cookie.name;
        EXPECT_GT(*cookie.expires, inAHundredYears) << cookie.name;
    }
}

// A server setting cookies without end: the jar keeps the newest within a domain's
// limit and the whole jar's, and a cookie set again keeps its place in line.
TEST(CookieJar, KeepsTheNewestWithinTheDomainAndJarLimits) {
    using vantrel::net::kMaxCookies;
    using vantrel::net::kMaxCookiesPerDomain;
    const auto name = [](std::size_t i) { return "c" + std::to_string(i); };

    CookieJar jar;
    for (std::size_t i = 0; i < kMaxCookiesPerDomain + 40; ++i) {
        jar.store(name(i) + "=v; Path=/", "h", "/");
        if (i == kMaxCookiesPerDomain) {
            jar.store(name(30) + "=again; Path=/", "h", "/"); // replaced, not renewed
        }
    }
    // Other domains' cookies count apart from the full one.
    jar.store("other=1", "other.example", "/");
    jar.store("wide=1; Domain=example", "h.example", "/");

    EXPECT_EQ(jar.size(), kMaxCookiesPerDomain + 2);
    const std::string header = jar.headerFor("h", "/");
    EXPECT_EQ(header.find(name(39) + "="), std::string::npos) << "the oldest ones went";
    EXPECT_EQ(header.find(name(30) + "="), std::string::npos) << "setting again is no renewal";
    EXPECT_EQ(header.rfind(name(40) + "=v; ", 0), 0u);
    EXPECT_TRUE(header.ends_with(name(kMaxCookiesPerDomain + 39) + "=v"));
    EXPECT_EQ(jar.headerFor("other.example", "/"), "other=1; wide=1");

    // Enough domains to pass the jar's limit: the first cookies set overall go.
    CookieJar full;
    const std::size_t perHost = 100;
    const std::size_t hosts = kMaxCookies / perHost + 2;
    for (std::size_t host = 0; host < hosts; ++host) {
        for (std::size_t i = 0; i < perHost; ++i) {
            full.store(name(i) + "=v", "h" + std::to_string(host), "/");
        }
    }
    EXPECT_EQ(full.size(), kMaxCookies);
    EXPECT_EQ(full.headerFor("h0", "/"), "");
    EXPECT_EQ(full.headerFor("h1", "/"), "");
    EXPECT_EQ(full.headerFor("h2", "/").rfind(name(0) + "=v; ", 0), 0u);
    const auto all = full.all();
    ASSERT_EQ(all.size(), kMaxCookies);
    EXPECT_EQ(all.front().domain, "h2");
    EXPECT_EQ(all.back().domain, "h" + std::to_string(hosts - 1));
}

} // namespace
