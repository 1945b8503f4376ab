// The load test's own parts: the histogram's percentiles against a sorted list, the tally
// of outcomes and its shards, the command line, and a whole run against a server that
// stalls.

#include "cli/common/command_line.h"
#include "cli/load/async_answers.h"
#include "cli/load/latency_histogram.h"
#include "cli/load/load_run.h"
#include "cli/load/load_tally.h"
#include "cli/load/tally_shards.h"

#include "local_api_client.h"
#include "loopback_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

// The element of the sorted list at rank ceil(share * n), the usual nearest rank.
microseconds nearestRank(const std::vector<microseconds>& sorted, double share) {
    const auto rank = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size()))));
    return sorted[rank - 1];
}

TEST(LatencyHistogram, PercentilesMatchTheSortedListToThreeSignificantDigits) {
    std::mt19937_64 random(20261215);
    // Spread evenly over the scales, 1 µs to 100 s, so every kind of bucket is hit.
    std::uniform_real_distribution<double> exponent(0, 8);
    std::vector<microseconds> latencies;
    LatencyHistogram histogram;
    LatencyHistogram firstHalf;
    LatencyHistogram secondHalf;
    for (int i = 0; i < 100'000; ++i) {
        const microseconds latency(static_cast<std::int64_t>(std::pow(10.0, exponent(random))));
        latencies.push_back(latency);
        histogram.record(latency);
        (i % 2 == 0 ? firstHalf : secondHalf).record(latency);
    }
    firstHalf.add(secondHalf);
    std::sort(latencies.begin(), latencies.end());
    for (const double share : {0.0, 0.001, 0.25, 0.5, 0.9, 0.99, 0.999, 0.9999, 1.0}) {
        SCOPED_TRACE(share);
        const auto expected = nearestRank(latencies, share);
        const auto found = histogram.percentile(share);
        EXPECT_GE(found, expected);
        EXPECT_LE(static_cast<double>(found.count()),
                  static_cast<double>(expected.count()) * (1.0 + 1.0 / 1024));
        EXPECT_EQ(firstHalf.percentile(share), found);
    }
    EXPECT_EQ(histogram.max(), latencies.back());
    EXPECT_EQ(histogram.count(), latencies.size());
}

TEST(LatencyHistogram, SmallValuesExactAndTheEnds) {
    LatencyHistogram histogram;
    EXPECT_EQ(histogram.percentile(0.99), 0us); // nothing recorded
    for (const auto latency : {3us, 1us, 2047us, 2us}) {
        histogram.record(latency);
    }
    EXPECT_EQ(histogram.percentile(0.25), 1us);
    EXPECT_EQ(histogram.percentile(0.5), 2us);
    EXPECT_EQ(histogram.percentile(0.75), 3us);
    EXPECT_EQ(histogram.percentile(1.0), 2047us);
    // Beyond the longest bucket: counted there, the maximum kept exactly.
    histogram.record(std::chrono::hours(5));
    EXPECT_EQ(histogram.percentile(1.0), std::chrono::hours(5));
    EXPECT_EQ(histogram.max(), std::chrono::hours(5));
}

net::HttpOutcome outcome(net::OutcomeKind kind, std::string body,
                         net::TransportError error = net::TransportError::None) {
    net::HttpOutcome made;
    made.kind = kind;
    made.body = std::move(body);
    made.error = error;
    made.reason = error == net::TransportError::None ? "" : "read: why";
    return made;
}

TEST(LoadTally, OutcomesByKindAndTheDeadline) {
    using net::OutcomeKind;
    using net::TransportError;
    LoadTally tally;
    tally.add(outcome(OutcomeKind::Reply, "<xml>a reply</xml>"), 2ms);
    tally.add(outcome(OutcomeKind::Reply, ""), 3ms);
    tally.add(outcome(OutcomeKind::Reply, "success"), 6s); // answered after the platform left
    tally.add(outcome(OutcomeKind::ProtocolFailure, "oops"), 4ms);
    tally.add(outcome(OutcomeKind::OtherFailure, "", TransportError::Timeout), 5100ms);
    tally.add(outcome(OutcomeKind::OtherFailure, "", TransportError::ConnectionRefused), 10us);
    tally.add(outcome(OutcomeKind::OtherFailure, "", TransportError::ConnectionRefused), 10us);

    EXPECT_EQ(tally.sent(), 7u);
    EXPECT_EQ(tally.replies(), 1u);
    EXPECT_EQ(tally.noContent(), 2u);
    EXPECT_EQ(tally.serverErrors(), 1u);
    EXPECT_EQ(tally.failures(), 3u);
    EXPECT_EQ(tally.failures(TransportError::ConnectionRefused), 2u);
    EXPECT_EQ(tally.sent(),
              tally.replies() + tally.noContent() + tally.serverErrors() + tally.failures());
    EXPECT_EQ(tally.overDeadline(), 2u);
    // A refused connection has no latency to speak of; the timeout has.
    EXPECT_EQ(tally.latency().count(), 5u);
    EXPECT_EQ(tally.latency().max(), 6s);

    const auto json = tally.json(100, 1s, 4, 9);
    EXPECT_EQ(json["transportFailures"].toObject()["connection-refused"].toInt(), 2);
    EXPECT_EQ(json["transportFailures"].toObject()["timeout"].toInt(), 1);
    EXPECT_EQ(json["latencyMicroseconds"].toObject()["max"].toInteger(), 6'000'000);
    EXPECT_DOUBLE_EQ(json["perSecond"].toDouble(), 7.0);
    const auto lines = tally.summary(100, 1s, 4, 9);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.find("connection-refused") != std::string::npos &&
                                      line.find("read: why") != std::string::npos;
                           }),
              lines.end());
}

// Threads that tally apart add up to the one tally all their pushes make, the run's
// seconds included when one thread's pushes run long enough to lengthen its slots.
TEST(TallyShards, ThreadsTalliedApartMergeIntoTheOneTallyOfAllTheirPushes) {
    using net::OutcomeKind;
    using net::TransportError;
    struct Push {
        net::HttpOutcome outcome;
        microseconds latency;
        microseconds at;
    };
    const auto pushesOf = [](int thread) {
        std::vector<Push> pushes;
        std::mt19937 random(static_cast<unsigned>(thread));
        // Thread 0 stays within the first 100 s; the others run past 300 s and 700 s,
        // where a timeline's slots double, and double again.
        const unsigned lastSecond =
            thread == 0 ? 100u : 300u * static_cast<unsigned>(thread) + 100u;
        for (int i = 0; i < 3000; ++i) {
            const auto at =
                microseconds(static_cast<std::int64_t>(random() % lastSecond) * 1'000'000 +
                             static_cast<std::int64_t>(random() % 1'000'000));
            const auto latency = microseconds(random() % 7'000'000);
            switch (random() % 5) {
            case 0:
                pushes.push_back({outcome(OutcomeKind::Reply, "<xml>a reply</xml>"), latency, at});
                break;
            case 1:
                pushes.push_back({outcome(OutcomeKind::Reply, "success"), latency, at});
                break;
            case 2:
                pushes.push_back({outcome(OutcomeKind::ProtocolFailure, "oops"), latency, at});
                break;
            case 3:
                pushes.push_back(
                    {outcome(OutcomeKind::OtherFailure, "", TransportError::Timeout), latency, at});
                break;
            default:
                pushes.push_back(
                    {outcome(OutcomeKind::OtherFailure, "", TransportError::ConnectionRefused),
                     latency, at});
            }
        }
        return pushes;
    };

    LoadTally expected;
    TallyShards shards(2); // made ahead for two of the three threads
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 3; ++thread) {
        for (const auto& push : pushesOf(thread)) {
            expected.add(push.outcome, push.latency, push.at);
        }
        threads.emplace_back([&shards, pushes = pushesOf(thread)] {
            for (const auto& push : pushes) {
                shards.add(push.outcome, push.latency, push.at);
            }
        });
    }
    const LoadTally whileAdding = shards.merged(); // as the live line reads it
    EXPECT_LE(whileAdding.sent(), 9000u);
    for (auto& thread : threads) {
        thread.join();
    }

    const LoadTally merged = shards.merged();
    EXPECT_EQ(merged.json(0, 800s, 3, 3), expected.json(0, 800s, 3, 3));
    EXPECT_EQ(merged.summary(0, 800s, 3, 3), expected.summary(0, 800s, 3, 3));
    EXPECT_EQ(merged.failureExamples(), expected.failureExamples());
    const auto& got = merged.timeline();
    const auto& want = expected.timeline();
    ASSERT_EQ(got.slotLength(), want.slotLength());
    ASSERT_EQ(got.used(), want.used());
    for (std::size_t i = 0; i < want.used(); ++i) {
        EXPECT_EQ(got.slot(i).outcomes, want.slot(i).outcomes) << i;
        EXPECT_EQ(got.slot(i).overDeadline, want.slot(i).overDeadline) << i;
        EXPECT_EQ(got.slot(i).latencies.count(), want.slot(i).latencies.count()) << i;
        for (const double share : {0.5, 0.99}) {
            EXPECT_EQ(got.slot(i).latencies.percentile(share),
                      want.slot(i).latencies.percentile(share))
                << i;
        }
    }
}

ParsedCommandLine parse(QStringList args) {
    args.prepend("vantrel-send");
    return parseCommandLine(args, {});
}

TEST(LoadCommandLine, ValuesAndRefusals) {
    const auto given =
        parse({"--load", "--url", "http://127.0.0.1:1/", "--rate", "250.5", "--duration", "2.5",
               "--connections", "7", "--followers", "3", "--threads", "2", "--json", "out.json"});
    ASSERT_EQ(given.action, ParsedCommandLine::Action::Run) << given.error;
    const auto& load = given.plan.load;
    EXPECT_TRUE(load.enabled);
    EXPECT_TRUE(given.plan.platform.enabled); // a load test sends the platform's pushes
    EXPECT_DOUBLE_EQ(load.rate, 250.5);
    EXPECT_EQ(load.duration, 2500ms);
    EXPECT_EQ(load.connections, 7);
    EXPECT_EQ(load.followers, 3);
    EXPECT_EQ(load.threads, 2);
    EXPECT_EQ(load.jsonFile, "out.json");
    EXPECT_EQ(parse({"--load", "--url", "http://[::1]:1/", "--rate", "max"}).plan.load.rate, 0);

    const struct {
        QStringList args;
        const char* error;
    } refused[] = {
        {{"--load"}, "--load needs --rate"},
        {{"--rate", "10"}, "--rate belongs to a load test"},
        {{"--load", "--rate", "0"}, "--rate needs pushes per second"},
        {{"--load", "--rate", "fast"}, "--rate needs pushes per second"},
        {{"--load", "--rate", "9", "--duration", "-1"}, "--duration needs"},
        {{"--load", "--rate", "9", "--connections", "0"}, "--connections needs a whole number"},
        {{"--load", "--rate", "9", "--repeat", "3"}, "--load cannot be combined"},
        {{"--load", "--rate", "9", "--verify"}, "--load cannot be combined"},
    };
    for (const auto& c : refused) {
        const auto parsed = parse(QStringList{"--url", "http://localhost:1/"} + c.args);
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::UsageError) << c.error;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
    // A URL saved in config.ini is no target for real traffic.
    settings::StoredFields stored;
    stored.url = "http://127.0.0.1:1/saved";
    const auto saved = parseCommandLine({"vantrel-send", "--load", "--rate", "10"}, stored);
    EXPECT_EQ(saved.action, ParsedCommandLine::Action::UsageError);
    EXPECT_NE(saved.error.find("--url"), std::string::npos) << saved.error;
}

TEST(LoadRun, AStalledServerShowsInThePercentilesAndEveryPushIsCounted) {
    // The first request is held a second and a half; the pushes scheduled meanwhile
    // queue behind it on the one connection.
    auto seen = std::make_shared<int>(0);
    testing::LoopbackServer server([seen](testing::LoopbackConnection& connection) {
        while (!connection.readRequest().empty()) {
            if ((*seen)++ == 0) {
                connection.stall(1500ms);
            }
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nsuccess");
        }
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string json = QDir(dir.path()).filePath("load.json").toStdString();
    auto parsed =
        parse({"--load", "--rate", "40", "--duration", "2", "--connections", "1", "--followers",
               "5", "--url", QString::fromStdString(server.url("/wx")), "--token", "t", "--from",
               "oFollower", "--to", "gh_account", "--json", QString::fromStdString(json)});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.error;
    std::ostringstream out;
    std::ostringstream err;
    const Streams streams{out, err, false};
    EXPECT_EQ(runLoadTest(parsed.plan, streams), ExitStatus::Replied) << err.str();

    QFile file(QString::fromStdString(json));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto summary = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(summary["sent"].toInt(), 80);
    EXPECT_EQ(summary["emptyOrSuccess"].toInt(), 80);
    const auto latency = summary["latencyMicroseconds"].toObject();
    EXPECT_EQ(latency["count"].toInt(), 80);
    // Pushes scheduled in the first 1.5 s waited for the stall's end: a 40th of them or
    // more waited at least a second, so p90 and p99 both show it.
    EXPECT_GE(latency["p90"].toInteger(), 1'000'000);
    EXPECT_GE(latency["p99"].toInteger(), 1'400'000);
    EXPECT_EQ(summary["connectionsOpened"].toInt(), 1);
    EXPECT_TRUE(out.str().empty());

    // Each push came from one of five followers, in the body and in the signed query.
    auto requests = server.requests();
    // The connection's end reads as an empty request.
    std::erase(requests, std::string());
    ASSERT_EQ(requests.size(), 80u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto follower = "oFollower" + std::to_string(i % 5);
        EXPECT_NE(requests[i].find("openid=" + follower + " "), std::string::npos) << i;
        EXPECT_NE(requests[i].find("<FromUserName><![CDATA[" + follower + "]]>"), std::string::npos)
            << i;
    }
}

TEST(AsyncAnswers, EachAnswerGoesToItsFollowersOldestWaitingPush) {
    AsyncAnswers answers(5s);
    const AsyncAnswers::Clock::time_point t0{};
    answers.pushed("oA", t0);
    answers.pushed("oA", t0 + 1s);
    answers.pushed("oB", t0);
    answers.undelivered("oB"); // refused: the server never saw it, owes no answer
    answers.answered("oA", t0 + 1500ms);
    answers.answered("oA", t0 + 7s); // the second push, 6 s after it: late
    answers.answered("oC", t0 + 1s); // no push of this run asked for it
    answers.pushed("oA", t0 + 8s);
    EXPECT_EQ(answers.waiting(), 1u);
    answers.finish();
    EXPECT_EQ(answers.pushes(), 3u);
    EXPECT_EQ(answers.answers(), 2u);
    EXPECT_EQ(answers.unanswered(), 1u);
    EXPECT_EQ(answers.late(), 2u); // one late, one never answered
    // The histogram's three significant digits: the bucket's top.
    EXPECT_GE(answers.latency().percentile(0.5), 1500ms);
    EXPECT_LE(answers.latency().percentile(0.5), 1502ms);
    EXPECT_EQ(answers.latency().max(), 6s);
}

TEST(LoadRun, AnswersThroughTheApiAreTimedAndLateOnesCounted) {
    // A server that says "success" at once and answers later through the local API; the
    // second of the two followers is never answered, so each of their pushes runs out of
    // the follower's patience.
    const auto apiPort = testing::freeLoopbackPort();
    qputenv("VANTREL_APP_SECRET", "load-secret");
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> followers;
    bool stopping = false;
    std::thread answering([&] {
        std::string token;
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return stopping || !followers.empty(); });
            if (followers.empty()) {
                return;
            }
            const auto follower = followers.front();
            followers.pop_front();
            lock.unlock();
            if (token.empty()) {
                token = testing::localApiToken(apiPort, "wxload", "load-secret");
            }
            testing::callLocalApi(apiPort, "POST",
                                  "/cgi-bin/message/custom/send?access_token=" + token,
                                  QJsonObject{{"touser", QString::fromStdString(follower)},
                                              {"msgtype", "text"},
                                              {"text", QJsonObject{{"content", "the answer"}}}});
            lock.lock();
        }
    });
    std::atomic<int> unanswered{0};
    testing::LoopbackServer server([&](testing::LoopbackConnection& connection) {
        for (auto request = connection.readRequest(); !request.empty();
             request = connection.readRequest()) {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nsuccess");
            const auto from = request.find("<FromUserName><![CDATA[");
            const auto follower = request.substr(from + 23, request.find("]]>", from) - from - 23);
            if (follower == "oFollower1") {
                ++unanswered;
                continue;
            }
            std::lock_guard lock(mutex);
            followers.push_back(follower);
            wake.notify_all();
        }
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string json = QDir(dir.path()).filePath("load.json").toStdString();
    auto parsed = parse({"--load",
                         "--rate",
                         "20",
                         "--duration",
                         "1",
                         "--connections",
                         "1",
                         "--followers",
                         "2",
                         "--url",
                         QString::fromStdString(server.url("/wx")),
                         "--token",
                         "t",
                         "--from",
                         "oFollower",
                         "--to",
                         "gh_account",
                         "--appid",
                         "wxload",
                         "--api",
                         QString("127.0.0.1:%1").arg(apiPort),
                         "--patience",
                         "2",
                         "--json",
                         QString::fromStdString(json)});
    qunsetenv("VANTREL_APP_SECRET");
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.error;
    std::ostringstream out;
    std::ostringstream err;
    const Streams streams{out, err, false};
    // Unanswered pushes are a finding, as late replies are.
    EXPECT_EQ(runLoadTest(parsed.plan, streams), ExitStatus::ServerErrorOrFindings) << err.str();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    answering.join();

    QFile file(QString::fromStdString(json));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto answers = QJsonDocument::fromJson(file.readAll()).object()["apiAnswers"].toObject();
    EXPECT_EQ(answers["pushes"].toInt(), 20);
    EXPECT_EQ(answers["answered"].toInt(), 10);
    EXPECT_EQ(answers["pastPatience"].toInt(), unanswered.load());
    EXPECT_EQ(answers["neverAnswered"].toInt(), 10);
    EXPECT_EQ(answers["patienceMilliseconds"].toInt(), 2000);
    const auto latency = answers["latencyMicroseconds"].toObject();
    EXPECT_EQ(latency["count"].toInt(), 10);
    EXPECT_GT(latency["p50"].toInteger(), 0);
    EXPECT_GE(latency["max"].toInteger(), latency["p99"].toInteger());
    EXPECT_NE(err.str().find("answers through the API: 10 of 20 pushes"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("push to answer: p50 "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("past the follower's patience (2 s): 10 (0 late, 10 never answered)"),
              std::string::npos)
        << err.str();
}

} // namespace
} // namespace vantrel::cli
