#include "cli/load/load_run.h"

#include "cli/common/exchange_setup.h"
#include "cli/common/report_file.h"
#include "cli/common/terminal_text.h"
#include "cli/load/async_answers.h"
#include "cli/load/load_report.h"
#include "cli/load/load_tally.h"
#include "cli/load/tally_shards.h"
#include "cli/send/platform_run.h"
#include "message/system_text.h"
#include "net/load_engine.h"
#include "platform/api/active_message.h"
#include "platform/api/api_server.h"
#include "platform/api/api_service.h"
#include "platform/push_writer.h"
#include "platform/reply_elements.h"
#include "platform/signature.h"
#include "platform/user_text.h"
#include "platform/value_source.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

// One connection's pushes: its own draft and values, each push composed, signed and
// encrypted anew for the follower its number picks.
class PushMaker {
public:
    using Sent = std::function<void(const std::string& follower)>;

    PushMaker(const SendPlan& plan, const PlatformPushSource& source, Sent sent)
        : sent_(std::move(sent)),
          writer_(std::make_shared<platform::PushWriter>(
              source.draft, source.givenBody, plan.toUserName, plan.token, source.encryption)),
          followers_(static_cast<std::uint64_t>(std::max(1, plan.load.followers))),
          follower_(utf8FromSystem(plan.fromUserName)), base_(follower_.size()) {}

    void operator()(std::uint64_t index, net::LoadRequest& request) {
        if (followers_ > 1) {
            char number[24];
            const auto end =
                std::to_chars(std::begin(number), std::end(number), index % followers_).ptr;
            follower_.resize(base_);
            follower_.append(number, end);
        }
        writer_->write(follower_, values_, request.query, request.body);
        if (sent_) {
            sent_(follower_);
        }
    }

private:
    Sent sent_;
    // Shared only with the copies std::function makes of this maker, never used by two.
    std::shared_ptr<platform::PushWriter> writer_;
    platform::ValueSource values_;
    std::uint64_t followers_;
    std::string follower_;
    std::size_t base_;
};

// The live line on a terminal, redrawn in place until the run ends.
class Progress {
public:
    Progress(const Streams& streams, const TallyShards& tally)
        : streams_(streams), tally_(tally), started_(Clock::now()) {
        thread_ = std::jthread([this](std::stop_token stop) { show(stop); });
    }
    ~Progress() {
        thread_.request_stop();
        woken_.notify_all();
        thread_.join();
        streams_.err << "\r\x1b[K" << std::flush;
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    void show(const std::stop_token& stop) {
        std::mutex waiting;
        std::unique_lock lock(waiting);
        while (!woken_.wait_for(lock, std::chrono::milliseconds(500),
                                [&stop] { return stop.stop_requested(); })) {
            const std::string line = tally_.merged().progress(
                std::chrono::duration_cast<microseconds>(Clock::now() - started_));
            streams_.err << "\r\x1b[K" << systemFromUtf8(line) << std::flush;
        }
    }

    const Streams& streams_;
    const TallyShards& tally_;
    Clock::time_point started_;
    std::condition_variable woken_;
    std::jthread thread_;
};

// --json and --report alike, through the report files' own writer (no link followed, 0644):
// the whole file or a message saying why not.
bool writeReport(const std::string& path, std::string_view bytes, const std::string& option,
                 std::string& error) {
    auto refused = writeReportFile(path, bytes, option);
    if (refused) {
        error = std::move(*refused);
        return false;
    }
    return true;
}

std::string modeName(platform::EncryptionMode mode) {
    switch (mode) {
    case platform::EncryptionMode::Plain:
        return "plain";
    case platform::EncryptionMode::Compat:
        return "compat";
    case platform::EncryptionMode::Safe:
        return "safe";
    }
    return {};
}

std::string figure(double value, const char* format = "%.0f") {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What the page shows; the token and the key stay out of it.
LoadReportContent reportContent(const SendPlan& plan, const PlatformPushSource& source,
                                const net::LoadOptions& options, const LoadTally& tally,
                                const net::LoadTotals& totals) {
    LoadReportContent content;
    content.title = utf8FromSystem(plan.url);
    content.timeline = &tally.timeline();
    content.openLoop = plan.load.rate > 0;
    content.elapsed = totals.elapsed;
    const auto& latency = tally.latency();
    const double seconds = static_cast<double>(totals.elapsed.count()) / 1e6;
    const auto ms = [](std::chrono::microseconds value) {
        return figure(static_cast<double>(value.count()) / 1e3, "%.2f ms");
    };
    content.headline = {
        {translated("LoadRun", "pushes")(), std::to_string(tally.sent())},
        {translated("LoadRun", "per second")(),
         figure(seconds > 0 ? static_cast<double>(tally.sent()) / seconds : 0)},
        {"p50", ms(latency.percentile(0.5))},
        {"p99", ms(latency.percentile(0.99))},
        {"p99.9", ms(latency.percentile(0.999))},
        {translated("LoadRun", "over 5 s")(), std::to_string(tally.overDeadline())},
        {translated("LoadRun", "server errors")(), std::to_string(tally.serverErrors())},
        {translated("LoadRun", "transport failures")(), std::to_string(tally.failures())},
    };
    for (const double share :
         {0.0, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99, 0.995, 0.999, 0.9995, 0.9999, 0.99999}) {
        if (share > 0.9 && static_cast<double>(latency.count()) * (1 - share) < 1) {
            break; // rarer than one push in the run: the maximum says it
        }
        content.percentiles.emplace_back(share, latency.percentile(share));
    }
    if (latency.count() > 0) {
        content.percentiles.emplace_back(std::max(content.percentiles.back().first,
                                                  1 - 1 / static_cast<double>(latency.count())),
                                         latency.max());
    }
    const LoadPlan& load = plan.load;
    content.options = {
        {translated("LoadRun", "push type")(), source.givenBody
                                                   ? translated("LoadRun", "a written body")()
                                                   : std::string(source.type->id)},
        {translated("LoadRun", "message mode")(), modeName(source.encryption.mode)},
        {"--rate", load.rate > 0 ? figure(load.rate, "%g") : std::string("max")},
        {"--duration", figure(static_cast<double>(load.duration.count()) / 1e3, "%g s")},
        {"--connections", std::to_string(load.connections)},
        {"--threads", std::to_string(options.threads)},
        {"--followers", std::to_string(load.followers)},
        {translated("LoadRun", "connections opened")(), std::to_string(totals.connectionsOpened)},
        {translated("LoadRun", "elapsed")(), figure(seconds, "%.2f s")},
    };
    content.machine = thisMachine();
    content.failures = tally.failureExamples();
    return content;
}

// The follower PushMaker writes into push `index`.
std::string followerOf(const SendPlan& plan, std::uint64_t index) {
    auto follower = utf8FromSystem(plan.fromUserName);
    const auto followers = static_cast<std::uint64_t>(std::max(1, plan.load.followers));
    return followers > 1 ? follower + std::to_string(index % followers) : follower;
}

// A push the server cannot have seen: its connection never opened.
bool neverArrived(const net::HttpOutcome& outcome) {
    return outcome.kind == net::OutcomeKind::OtherFailure && net::neverReachedServer(outcome.error);
}

// The platform's API beside the load: each push opens its follower's 48-hour window as the
// platform's does, and each customer-service message the API accepts is an answer.
class LoadApi {
public:
    LoadApi(const LoadPlan::Api& given, const SendPlan& plan, const PlatformPushSource& source,
            AsyncAnswers& answers)
        : service_(openState(), settingsOf(given)), server_(service_), answers_(answers) {
        if (source.givenBody) {
            const auto elements = platform::readReplyElements(*source.givenBody);
            const auto text = [&](std::string_view name) {
                const auto* element = elements.first(name);
                return element ? element->text : std::string{};
            };
            msgType_ = text("MsgType");
            event_ = text("Event");
        } else {
            msgType_ = source.type->msgType;
            event_ = source.type->event;
        }
        platform::api::DeveloperServer developer;
        developer.url = plan.url;
        developer.token = plan.token;
        developer.encryption = source.encryption;
        developer.accountId = utf8FromSystem(plan.toUserName);
        developer.tls.caFile = plan.caFile;
        developer.tls.insecure = plan.insecure;
        service_.setDeveloperServer(developer);
        service_.setCallObserver([this](const platform::api::CallRecord& call) {
            const auto message = platform::api::activeMessageOf(call);
            if (message && message->kind == platform::api::ActiveMessage::Kind::Custom) {
                answers_.answered(message->touser, Clock::now());
            }
        });
        platform::api::ApiServerOptions options;
        options.host = given.host;
        options.port = given.port;
        refused_ = server_.start(options);
    }

    ~LoadApi() {
        server_.stop();
        service_.setCallObserver({});
    }

    const std::string& refused() const { return refused_; }
    std::string baseUrl() const { return server_.baseUrl(); }

    void pushed(const std::string& follower) {
        service_.notePush(follower, msgType_, event_);
        answers_.pushed(follower, Clock::now());
    }

private:
    static std::unique_ptr<platform::api::ApiState> openState() {
        std::string error;
        return platform::api::ApiState::open(":memory:", error);
    }
    static platform::api::ApiSettings settingsOf(const LoadPlan::Api& given) {
        platform::api::ApiSettings settings;
        settings.appId = given.appId;
        settings.secret = given.secret;
        return settings;
    }

    platform::api::ApiService service_;
    platform::api::ApiServer server_;
    AsyncAnswers& answers_;
    std::string msgType_;
    std::string event_;
    std::string refused_;
};

} // namespace

ExitStatus runLoadTest(const SendPlan& plan, const Streams& streams) {
    const Report report(streams);
    const auto source = platformPushSource(plan, report);
    if (!source) {
        return ExitStatus::NotSent;
    }
    net::HttpClient client;
    if (const auto refused = setUpClient(plan, client, report)) {
        report.say(*refused);
        return ExitStatus::NotSent;
    }
    const LoadPlan& load = plan.load;
    net::LoadOptions options;
    options.rate = load.rate;
    options.duration = load.duration;
    options.connections = load.connections;
    options.threads = load.threads > 0
                          ? load.threads
                          : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    options.limits = limitsFor(plan, true);
    options.request = client.request();
    options.tls = client.tls();

    std::optional<AsyncAnswers> answers;
    std::optional<LoadApi> api;
    if (load.api) {
        answers.emplace(load.patience);
        api.emplace(*load.api, plan, *source, *answers);
        if (!api->refused().empty()) {
            report.say(translated("LoadRun", "--api: cannot serve: %1")(api->refused()));
            return ExitStatus::NotSent;
        }
        report.say(platform::api::isLoopback(load.api->host)
                       ? translated("LoadRun",
                                    "the platform's API at %1, on loopback only")(api->baseUrl())
                       : translated("LoadRun", "the platform's API at %1, reachable from "
                                               "other machines")(api->baseUrl()));
    }
    PushMaker::Sent sent;
    if (api) {
        sent = [&api](const std::string& follower) { api->pushed(follower); };
    }

    // Each engine thread tallies its pushes apart: one lock for all cost a wait in the
    // kernel every other push on two threads.
    TallyShards shards(static_cast<std::size_t>(std::max(1, options.threads)));
    const auto started = Clock::now();
    net::LoadTotals totals;
    {
        std::optional<Progress> progress;
        if (isStderrTerminal()) {
            progress.emplace(streams, shards);
        }
        // Each push's query follows the address, as the platform appends it.
        totals = net::runLoad(
            platform::appendQuery(plan.url, {}), options,
            [&]() -> net::LoadRequestMaker { return PushMaker(plan, *source, sent); },
            [&](std::uint64_t index, const net::HttpOutcome& outcome, microseconds latency) {
                if (answers && neverArrived(outcome)) {
                    answers->undelivered(followerOf(plan, index));
                }
                shards.add(outcome, latency,
                           std::chrono::duration_cast<microseconds>(Clock::now() - started));
            });
    }
    const LoadTally tally = shards.merged();
    if (totals.error != net::TransportError::None) {
        report.say(totals.reason);
        return ExitStatus::NotSent;
    }
    if (answers) {
        // The last pushes' answers may still be on their way: the follower waits this long.
        const auto until = Clock::now() + load.patience;
        while (answers->waiting() > 0 && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        answers->finish();
    }
    for (const auto& line :
         tally.summary(load.rate, totals.elapsed, load.connections, totals.connectionsOpened)) {
        report.say(line);
    }
    if (answers) {
        for (const auto& line : answers->summary()) {
            report.say(line);
        }
    }
    if (load.jsonFile) {
        std::string error;
        auto summary =
            tally.json(load.rate, totals.elapsed, load.connections, totals.connectionsOpened);
        if (answers) {
            summary.insert(QStringLiteral("apiAnswers"), answers->json());
        }
        const auto json = QJsonDocument(summary).toJson();
        if (!writeReport(*load.jsonFile,
                         std::string_view(json.constData(), static_cast<std::size_t>(json.size())),
                         "--json", error)) {
            report.say(error);
            return ExitStatus::NotSent;
        }
    }
    if (load.reportFile) {
        std::string error;
        auto content = reportContent(plan, *source, options, tally, totals);
        if (answers) {
            const auto& latency = answers->latency();
            content.headline.emplace_back(
                translated("LoadRun", "answer p50")(),
                figure(static_cast<double>(latency.percentile(0.5).count()) / 1e3, "%.2f ms"));
            content.headline.emplace_back(
                translated("LoadRun", "answer p99")(),
                figure(static_cast<double>(latency.percentile(0.99).count()) / 1e3, "%.2f ms"));
            content.headline.emplace_back(translated("LoadRun", "answers past patience")(),
                                          std::to_string(answers->late()));
        }
        const auto page = loadReportHtml(content);
        if (!writeReport(*load.reportFile, page, "--report", error)) {
            report.say(error);
            return ExitStatus::NotSent;
        }
    }
    if (tally.sent() == 0 || tally.failures() == tally.sent()) {
        return ExitStatus::NotSent;
    }
    return tally.serverErrors() > 0 || tally.failures() > 0 || tally.overDeadline() > 0 ||
                   (answers && answers->late() > 0)
               ? ExitStatus::ServerErrorOrFindings
               : ExitStatus::Replied;
}

} // namespace vantrel::cli
