#include "cli/load/load_run.h"

#include "cli/common/exchange_setup.h"
#include "cli/load/load_tally.h"
#include "cli/send/platform_run.h"
#include "cli/common/report_file.h"
#include "cli/common/terminal_text.h"
#include "message/system_text.h"
#include "net/load_engine.h"
#include "platform/outgoing_push.h"
#include "platform/user_text.h"
#include "platform/value_source.h"

#include <QJsonDocument>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

// One connection's pushes: its own draft and values, each push composed, signed and
// encrypted anew for the follower its number picks.
class PushMaker {
public:
    PushMaker(const SendPlan& plan, const PlatformPushSource& source)
        : plan_(plan), source_(source), draft_(source.draft),
          follower_(utf8FromSystem(plan.fromUserName)) {}

    net::LoadRequest operator()(std::uint64_t index) {
        const auto followers = static_cast<std::uint64_t>(plan_.load.followers);
        const std::string follower =
            followers == 1 ? follower_ : follower_ + std::to_string(index % followers);
        platform::ComposedPush composed;
        if (source_.givenBody) {
            composed = {*source_.givenBody, plan_.toUserName, follower, values_.nowSeconds()};
        } else {
            // The base OpenID was taken already; a number after it cannot be refused.
            if (auto refused = draft_.set("FromUserName", follower)) {
                throw std::logic_error(*refused);
            }
            composed = draft_.compose(values_);
        }
        auto push = platform::prepareComposedPush(std::move(composed), plan_.url, plan_.token,
                                                  source_.encryption, values_);
        return {std::move(push.address), std::move(push.body)};
    }

private:
    const SendPlan& plan_;
    const PlatformPushSource& source_;
    platform::PushDraft draft_;
    platform::ValueSource values_;
    std::string follower_;
};

// The live line on a terminal, redrawn in place until the run ends.
class Progress {
public:
    Progress(const Streams& streams, const LoadTally& tally, std::mutex& mutex)
        : streams_(streams), tally_(tally), mutex_(mutex), started_(Clock::now()) {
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
            std::string line;
            {
                const std::lock_guard counting(mutex_);
                line = tally_.progress(
                    std::chrono::duration_cast<microseconds>(Clock::now() - started_));
            }
            streams_.err << "\r\x1b[K" << systemFromUtf8(line) << std::flush;
        }
    }

    const Streams& streams_;
    const LoadTally& tally_;
    std::mutex& mutex_;
    Clock::time_point started_;
    std::condition_variable woken_;
    std::jthread thread_;
};

bool writeJson(const std::string& path, const QJsonObject& summary, std::string& error) {
    const auto json = QJsonDocument(summary).toJson();
    auto refused = writeReportFile(
        path, std::string_view(json.constData(), static_cast<std::size_t>(json.size())), "--json");
    if (refused) {
        error = std::move(*refused);
        return false;
    }
    return true;
}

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

    LoadTally tally;
    std::mutex mutex;
    net::LoadTotals totals;
    {
        std::optional<Progress> progress;
        if (isStderrTerminal()) {
            progress.emplace(streams, tally, mutex);
        }
        totals = net::runLoad(
            plan.url, options, [&]() -> net::LoadRequestMaker { return PushMaker(plan, *source); },
            [&](std::uint64_t, const net::HttpOutcome& outcome, microseconds latency) {
                const std::lock_guard lock(mutex);
                tally.add(outcome, latency);
            });
    }
    if (totals.error != net::TransportError::None) {
        report.say(totals.reason);
        return ExitStatus::NotSent;
    }
    for (const auto& line :
         tally.summary(load.rate, totals.elapsed, load.connections, totals.connectionsOpened)) {
        report.say(line);
    }
    if (load.jsonFile) {
        std::string error;
        if (!writeJson(
                *load.jsonFile,
                tally.json(load.rate, totals.elapsed, load.connections, totals.connectionsOpened),
                error)) {
            report.say(error);
            return ExitStatus::NotSent;
        }
    }
    if (tally.sent() == 0 || tally.failures() == tally.sent()) {
        return ExitStatus::NotSent;
    }
    return tally.serverErrors() > 0 || tally.failures() > 0 || tally.overDeadline() > 0
               ? ExitStatus::ServerErrorOrFindings
               : ExitStatus::Replied;
}

} // namespace vantrel::cli
