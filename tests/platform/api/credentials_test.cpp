#include "api_fixture.h"

#include <regex>

namespace vantrel::platform::api::test {
namespace {

using Credentials = LocalApi;

TEST_F(Credentials, TokenIsOfThePlatformsShapeAndOpensTheOtherCalls) {
    const auto reply = get(std::string("/cgi-bin/token?grant_type=client_credential&appid=") +
                           kAppId + "&secret=" + kSecret);
    const std::string token(reply.at("access_token").as_string());
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9]{2}_[A-Za-z0-9_-]{100,}"))) << token;
    EXPECT_EQ(reply.at("expires_in").as_int64(), 7200);
    EXPECT_EQ(errcode(get("/cgi-bin/menu/delete?access_token=" + token)), 0);
}

TEST_F(Credentials, WrongCredentialsGetTheirOwnErrcodes) {
    struct Case {
        std::string query;
        int errcode;
    };
    const std::string app = std::string("&appid=") + kAppId;
    const std::string secret = std::string("&secret=") + kSecret;
    const Case cases[] = {
        {"grant_type=password" + app + secret, 40002},
        {"grant_type=client_credential" + secret, 41002},
        {"grant_type=client_credential&appid=wxother" + secret, 40013},
        {"grant_type=client_credential" + app, 41004},
        // Same length, one character off: the comparison must not stop at the length.
        {"grant_type=client_credential" + app + "&secret=0123456789abcdef0123456789abcdeF", 40125},
        {"grant_type=client_credential" + app + "&secret=0123", 40125},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errcode(get("/cgi-bin/token?" + c.query)), c.errcode) << c.query;
    }
}

TEST_F(Credentials, EveryOtherCallChecksItsToken) {
    EXPECT_EQ(errcode(get("/cgi-bin/menu/get")), 41001);
    EXPECT_EQ(errcode(get("/cgi-bin/menu/get?access_token=86_madeup")), 40001);
    const auto token = fetchToken();
    advance(7200);
    EXPECT_EQ(errcode(get("/cgi-bin/menu/delete?access_token=" + token)), 42001);
}

TEST_F(Credentials, APreviousTokenKeepsWorkingFiveMinutesAfterARefresh) {
    const auto first = fetchToken();
    advance(100);
    const auto second = fetchToken();
    EXPECT_NE(first, second);
    advance(299);
    EXPECT_EQ(errcode(get("/cgi-bin/menu/delete?access_token=" + first)), 0);
    advance(1);
    EXPECT_EQ(errcode(get("/cgi-bin/menu/delete?access_token=" + first)), 40001);
    EXPECT_EQ(errcode(get("/cgi-bin/menu/delete?access_token=" + second)), 0);
}

TEST_F(Credentials, StableTokenIsReusedUntilForced) {
    const auto body = [](bool force) {
        return std::string(R"({"grant_type":"client_credential","appid":")") + kAppId +
               R"(","secret":")" + kSecret + R"(","force_refresh":)" + (force ? "true" : "false") +
               "}";
    };
    const auto first = post("/cgi-bin/stable_token", body(false));
    advance(1000);
    const auto again = post("/cgi-bin/stable_token", body(false));
    EXPECT_EQ(again.at("access_token"), first.at("access_token"));
    EXPECT_EQ(again.at("expires_in").as_int64(), 6200);
    const auto forced = post("/cgi-bin/stable_token", body(true));
    EXPECT_NE(forced.at("access_token"), first.at("access_token"));
    EXPECT_EQ(forced.at("expires_in").as_int64(), 7200);
    EXPECT_EQ(errcode(post("/cgi-bin/stable_token", R"({"grant_type":"client_credential"})")),
              41002);
}

TEST_F(Credentials, ForcedRefreshesAreRationedByTheIntervalAndThePlatformsDay) {
    const auto forced = [&] {
        return post("/cgi-bin/stable_token",
                    std::string(R"({"grant_type":"client_credential","appid":")") + kAppId +
                        R"(","secret":")" + kSecret + R"(","force_refresh":true})");
    };
    const auto first = forced();
    ASSERT_EQ(errcode(first), 0);
    advance(29);
    // Too soon: the token stays as it is, and so does its clock.
    const auto soon = forced();
    EXPECT_EQ(soon.at("access_token"), first.at("access_token"));
    EXPECT_EQ(soon.at("expires_in").as_int64(), 7200 - 29);
    for (int used = 1; used < 20; ++used) {
        advance(30);
        const auto again = forced();
        ASSERT_EQ(errcode(again), 0) << used;
        EXPECT_NE(again.at("access_token"), first.at("access_token"));
    }
    advance(30);
    EXPECT_EQ(errcode(forced()), 45009);
    // The day turns at midnight in Beijing (UTC+8), not at midnight UTC.
    const auto now = nowMs_.load() / 1000;
    const auto beijingMidnight = ((now + 8 * 3600) / 86400 + 1) * 86400 - 8 * 3600;
    advance(beijingMidnight - now - 1);
    EXPECT_EQ(errcode(forced()), 45009);
    advance(1);
    EXPECT_EQ(errcode(forced()), 0);
}

TEST_F(Credentials, TheCallLogNeverHoldsTheSecretOrATokenValue) {
    const auto token = fetchToken();
    post("/cgi-bin/stable_token", std::string(R"({"grant_type":"client_credential","appid":")") +
                                      kAppId + R"(","secret":")" + kSecret + R"("})");
    get("/cgi-bin/menu/get?access_token=" + token);
    const auto calls = service_->calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        for (const auto* text : {&call.query, &call.request, &call.reply}) {
            EXPECT_EQ(text->find(kSecret), std::string::npos) << *text;
            EXPECT_EQ(text->find(token.substr(3)), std::string::npos) << *text;
        }
    }
    EXPECT_NE(calls[1].request.find(R"("secret":"***")"), std::string::npos) << calls[1].request;
}

} // namespace
} // namespace vantrel::platform::api::test
