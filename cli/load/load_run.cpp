#include "cli/load/load_run.h"

#include "cli/common/exchange_setup.h"
#include "cli/common/report_file.h"
#include "cli/common/terminal_text.h"
#include "cli/load/load_report.h"
#include "cli/load/load_tally.h"
#include "cli/send/platform_run.h"
#include "message/system_text.h"
#include "net/load_engine.h"
#include "platform/push_writer.h"
#include "platform/signature.h"
#include "platform/user_text.h"
#include "platform/value_source.h"

#include <QJsonDocument>
#include <QString>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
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
        : writer_(std::make_shared<platform::PushWriter>(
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
    }

private:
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
    const auto started = Clock::now();
    net::LoadTotals totals;
    {
        std::optional<Progress> progress;
        if (isStderrTerminal()) {
            progress.emplace(streams, tally, mutex);
        }
        // Each push's query follows the address, as the platform appends it.
        totals = net::runLoad(
            platform::appendQuery(plan.url, {}), options,
            [&]() -> net::LoadRequestMaker { return PushMaker(plan, *source); },
            [&](std::uint64_t, const net::HttpOutcome& outcome, microseconds latency) {
                const auto at = std::chrono::duration_cast<microseconds>(Clock::now() - started);
                const std::lock_guard lock(mutex);
                tally.add(outcome, latency, at);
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
        const auto summary =
            tally.json(load.rate, totals.elapsed, load.connections, totals.connectionsOpened);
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
        const auto page = loadReportHtml(reportContent(plan, *source, options, tally, totals));
        if (!writeReport(*load.reportFile, page, "--report", error)) {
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
