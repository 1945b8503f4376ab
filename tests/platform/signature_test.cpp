#include "platform/signature.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::platform {
namespace {

TEST(PlatformSignature, MatchesThePublishedExample) {
    EXPECT_EQ(platformSignature("AAAAA", "1714036504", "1514711492"),
              "f464b24fc39322e44b38aa78f5edd27bd1441696");
}

TEST(PlatformSignature, SortsAsTextNotAsNumbers) {
    // As text "10" < "9"; a numeric sort would hash "910tok" instead of "109tok".
    EXPECT_EQ(platformSignature("tok", "9", "10"), "59ecfd8262ae7e11477209ad564f63ef30926f7a");
}

TEST(SignedAddress, JoinsTheQueryWithQuestionMarkOrAmpersand) {
    const SignedQuery q{"1714036504", "1514711492", "f464b24fc39322e44b38aa78f5edd27bd1441696"};
    const std::string signedPart = "signature=f464b24fc39322e44b38aa78f5edd27bd1441696"
                                   "&timestamp=1714036504&nonce=1514711492&openid=oUser1";
    struct Case {
        std::string url;
        std::string expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/wx", "http://127.0.0.1:8080/wx?" + signedPart},
        {"http://127.0.0.1/wx?app=3", "http://127.0.0.1/wx?app=3&" + signedPart},
        {"http://127.0.0.1/wx?", "http://127.0.0.1/wx?" + signedPart},
        {"http://127.0.0.1/wx?app=3&", "http://127.0.0.1/wx?app=3&" + signedPart},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signedMessageAddress(c.url, q, "oUser1"), c.expected) << c.url;
    }
}

TEST(SignedAddress, VerificationCarriesEchostrAndNoOpenId) {
    const SignedQuery q{"1714036504", "1514711492", "f464b24fc39322e44b38aa78f5edd27bd1441696"};
    EXPECT_EQ(verificationAddress("http://127.0.0.1/wx?a=1", q, "123456"),
              "http://127.0.0.1/wx?a=1&signature=f464b24fc39322e44b38aa78f5edd27bd1441696"
              "&echostr=123456&timestamp=1714036504&nonce=1514711492");
}

TEST(SignedAddress, AnOddOpenIdCannotBreakTheRequestLine) {
    const SignedQuery q{"1", "2", "s"};
    EXPECT_EQ(signedMessageAddress("http://h/wx", q, "a b&c"),
              "http://h/wx?signature=s&timestamp=1&nonce=2&openid=a%20b%26c");
}

TEST(FreshValues, AreDecimalAndSignedConsistently) {
    const auto isDecimal = [](const std::string& s) {
        return !s.empty() && s.front() != '0' &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    const auto q = freshSignedQuery("AAAAA");
    EXPECT_TRUE(isDecimal(q.timestamp)) << q.timestamp;
    EXPECT_EQ(q.timestamp.size(), 10u); // Unix seconds, not milliseconds
    EXPECT_TRUE(isDecimal(q.nonce)) << q.nonce;
    EXPECT_EQ(q.signature, platformSignature("AAAAA", q.timestamp, q.nonce));
    const auto a = freshEchostr();
    EXPECT_TRUE(isDecimal(a)) << a;
    EXPECT_NE(a, freshEchostr());
}

// The platform's ranges: a nonce fits 32 bits; echostr takes 19 or 20 digits and, about
// every other time, more than a signed 64-bit number holds.
TEST(FreshValues, FollowThePlatformsRanges) {
    EXPECT_EQ(nonceFrom(0), "100000000");
    EXPECT_EQ(nonceFrom(4'194'967'295), "4294967295");
    EXPECT_EQ(nonceFrom(4'194'967'296), "100000000");
    EXPECT_EQ(nonceFrom(~std::uint64_t{0}).size() >= 9, true);
    bool pastInt64 = false;
    for (int i = 0; i < 200; ++i) {
        const auto echostr = freshEchostr();
        ASSERT_TRUE(echostr.size() == 19 || echostr.size() == 20) << echostr;
        pastInt64 = pastInt64 || std::stoull(echostr) > 9'223'372'036'854'775'807ull;
    }
    EXPECT_TRUE(pastInt64);
}

} // namespace
} // namespace vantrel::platform
