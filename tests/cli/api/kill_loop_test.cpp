// vantrel-api killed outright, again and again, while servers call it over several
// connections at once, so that calls share a batch's transaction: the state file always
// opens and holds every call that got a reply.

#include "api_process.h"
#include "net/http_client.h"
#include "platform/api/api_state.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace vantrel::cli::api::test {
namespace {

TEST(ApiKillLoop, EveryAnsweredCallSurvivesAKill) {
    QTemporaryDir folder;
    const auto state = folder.filePath("api.db").toStdString();
    std::mt19937 random(20261215);
    std::mutex answeredLock;
    std::set<std::string> answered;
    constexpr int kCallers = 4;
    int kills = 0;
    for (int round = 0; round < 200; ++round) {
        // The follower writes again each round: a follower may be sent 20 messages a time,
        // which the callers together reach in a round only when the kill comes late.
        ASSERT_EQ(platform::api::notePushInStateFile(state, "oKill", "text", "", 4'000'000'000),
                  "");
        QProcess api;
        const auto base = startApi(api, {"--state", QString::fromStdString(state), "--quiet"});
        ASSERT_FALSE(base.empty())
            << "round " << round << ": " << api.readAllStandardError().toStdString();
        std::atomic<bool> stop{false};
        const auto call = [&](int caller) {
            net::HttpClient client;
            client.request().style = net::RequestStyle::Platform;
            client.request().headers = {{"Content-Type", "application/json"}};
            net::ExchangeLimits limits;
            limits.connect = std::chrono::seconds(2);
            limits.reply = std::chrono::seconds(2);
            const auto token = client.get(base +
                                              "/cgi-bin/token?grant_type=client_credential"
                                              "&appid=" +
                                              kAppId + "&secret=" + kSecret,
                                          limits);
            const auto at = token.body.find("\"access_token\":\"");
            if (at == std::string::npos) {
                return;
            }
            const auto value = token.body.substr(at + 16, 136);
            for (int i = 0; !stop; ++i) {
                const auto content = "r" + std::to_string(round) + "t" + std::to_string(caller) +
                                     "c" + std::to_string(i);
                const auto reply = client.post(
                    base + "/cgi-bin/message/custom/send?access_token=" + value,
                    R"({"touser":"oKill","msgtype":"text","text":{"content":")" + content + "\"}}",
                    limits);
                if (!reply.isReply()) {
                    return;
                }
                if (reply.body.find("\"errcode\":0") != std::string::npos) {
                    std::lock_guard lock(answeredLock);
                    answered.insert(content);
                }
            }
        };
        std::vector<std::thread> callers;
        for (int caller = 0; caller < kCallers; ++caller) {
            callers.emplace_back(call, caller);
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 60)(random)));
        api.kill(); // SIGKILL: nothing flushed, nothing closed
        api.waitForFinished(10'000);
        ++kills;
        stop = true;
        for (auto& caller : callers) {
            caller.join();
        }
    }
    EXPECT_EQ(kills, 200);

    std::string error;
    auto stored = platform::api::ApiState::open(state, error);
    ASSERT_TRUE(stored) << error;
    std::set<std::string> logged;
    for (std::int64_t after = 0;;) {
        const auto calls = stored->calls(after, 5000);
        if (calls.empty()) {
            break;
        }
        for (const auto& call : calls) {
            const auto at = call.request.find("\"content\":\"");
            if (at != std::string::npos && call.errcode == 0) {
                logged.insert(
                    call.request.substr(at + 11, call.request.find('"', at + 11) - at - 11));
            }
        }
        after = calls.back().id;
    }
    EXPECT_GT(answered.size(), 200u) << "the calls got replies between the kills";
    for (const auto& content : answered) {
        EXPECT_TRUE(logged.count(content)) << content << " got a reply but is not in the log";
    }
}

} // namespace
} // namespace vantrel::cli::api::test
