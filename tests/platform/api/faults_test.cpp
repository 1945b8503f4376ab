#include "api_fixture.h"

#include <chrono>

namespace vantrel::platform::api::test {
namespace {

using Faults = LocalApi;

TEST_F(Faults, BusyForTheNextCallsThenServedAgain) {
    service_->faults().add({"/cgi-bin/token", FaultKind::Busy, 2, 1, {}});
    const auto path = std::string("/cgi-bin/token?grant_type=client_credential&appid=") + kAppId +
                      "&secret=" + kSecret;
    EXPECT_EQ(errcode(get(path)), -1);
    EXPECT_EQ(errcode(get(path)), -1);
    EXPECT_TRUE(get(path).as_object().contains("access_token"));
    EXPECT_EQ(service_->calls().front().note, "fault: busy");
}

TEST_F(Faults, QuotaOnOneEndpointLeavesTheOthersAlone) {
    service_->faults().add({"/cgi-bin/menu/get", FaultKind::Quota, 0, 1, {}});
    EXPECT_EQ(errcode(get(with("/cgi-bin/menu/get"))), 45009);
    EXPECT_EQ(errcode(get(with("/cgi-bin/menu/delete"))), 0);
}

TEST_F(Faults, ADroppedReplyClosesTheConnectionAndASlowOneWaits) {
    const auto path = with("/cgi-bin/menu/delete");
    service_->faults().add({"*", FaultKind::Drop, 1, 1, {}});
    client_.request().headers = {};
    const auto dropped = client_.get(base_ + path);
    EXPECT_FALSE(dropped.isReply());
    EXPECT_EQ(dropped.error, net::TransportError::ConnectionClosed) << dropped.reason;

    service_->faults().add({"*", FaultKind::Slow, 1, 1, std::chrono::milliseconds(300)});
    net::ExchangeLimits limits;
    limits.reply = std::chrono::milliseconds(100);
    const auto late = client_.get(base_ + path, limits);
    EXPECT_EQ(late.error, net::TransportError::Timeout);
    EXPECT_EQ(errcode(get(path)), 0);
}

TEST_F(Faults, FaultRulesAreReadFromTheCommandLineForm) {
    struct Case {
        std::string text;
        bool good;
        FaultKind kind;
        int next;
        double rate;
        long long ms;
    };
    const Case cases[] = {
        {"/cgi-bin/token:busy:next=2", true, FaultKind::Busy, 2, 1, 6000},
        {"*:slow:rate=0.25:ms=3000", true, FaultKind::Slow, 0, 0.25, 3000},
        {"*:drop", true, FaultKind::Drop, 0, 1, 6000},
        {"/x:quota:next=0", false, {}, 0, 0, 0},
        {"/x:melt", false, {}, 0, 0, 0},
        {"x:busy", false, {}, 0, 0, 0},
        {"*:slow:rate=1.5", false, {}, 0, 0, 0},
        {"*:slow:ms=abc", false, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto rule = parseFaultRule(c.text, why);
        ASSERT_EQ(rule.has_value(), c.good) << c.text;
        if (rule) {
            EXPECT_EQ(rule->kind, c.kind) << c.text;
            EXPECT_EQ(rule->next, c.next) << c.text;
            EXPECT_DOUBLE_EQ(rule->rate, c.rate) << c.text;
            EXPECT_EQ(rule->delay.count(), c.ms) << c.text;
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST_F(Faults, UnknownPathsAndWrongMethodsAnswerThePlatformsWay) {
    client_.request().headers = {};
    const auto unknown = client_.get(base_ + with("/cgi-bin/tags/get"));
    EXPECT_EQ(unknown.statusCode, 200);
    EXPECT_EQ(errcode(parsed(unknown)), 48001);
    EXPECT_EQ(service_->calls().back().note, "not yet simulated: /cgi-bin/tags/get");
    const auto elsewhere = client_.get(base_ + "/favicon.ico");
    EXPECT_EQ(elsewhere.statusCode, 404);
    EXPECT_EQ(errcode(parsed(elsewhere)), 48001);

    EXPECT_EQ(errcode(post(with("/cgi-bin/menu/get"), "{}")), 43001);
    EXPECT_EQ(errcode(get(with("/cgi-bin/menu/create"))), 43002);
}

TEST_F(Faults, AnOversizedBodyIsRefusedWithJsonAndLogged) {
    const auto path = with("/cgi-bin/menu/create");
    server_->stop();
    ApiServerOptions options;
    options.limits.maxBodyBytes = 1000;
    ASSERT_EQ(server_->start(options), "");
    base_ = server_->baseUrl();
    const auto refused = rawPost(path, std::string(2000, '{'));
    EXPECT_EQ(refused.statusCode, 413);
    EXPECT_EQ(errcode(parsed(refused)), 40006);
    EXPECT_NE(service_->calls().back().note.find("refused before reading"), std::string::npos);
    EXPECT_EQ(errcode(post(path, R"({"button":[{"type":"click","name":"a","key":"k"}]})")), 0);
}

} // namespace
} // namespace vantrel::platform::api::test
