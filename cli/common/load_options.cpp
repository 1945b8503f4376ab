#include "cli/common/load_options.h"

#include "cli/common/secret_file.h"
#include "net/http_server.h"
#include "platform/user_text.h"

#include <QCoreApplication>

#include <cmath>

namespace vantrel::cli {

namespace {

// Far beyond any server a single sender can reach, yet no overflow anywhere.
constexpr double kMostPerSecond = 10'000'000;
constexpr double kLongestSeconds = 7 * 24 * 60 * 60;
constexpr int kMostConnections = 100'000;

// A whole number from 1 to `most`, or nothing.
std::optional<int> countIn(const QString& text, int most) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 1 && value <= most ? std::optional<int>(value) : std::nullopt;
}

} // namespace

LoadCommandOptions::LoadCommandOptions()
    : load_("load", QCoreApplication::translate(
                        "LoadOptions",
                        "Load test: many followers' platform pushes at once (--rate, --duration, "
                        "--connections, --followers), then the reply kinds, the latency "
                        "percentiles and how many missed the platform's 5 s. This sends real "
                        "traffic to the server at --url: use it on your own server only.")),
      rate_("rate",
            QCoreApplication::translate(
                "LoadOptions",
                "Pushes per second (--load), each timed from its scheduled start so a stalled "
                "server shows in the latencies; max: each connection sends when the last reply "
                "came, to find the server's throughput."),
            "N|max"),
      duration_("duration",
                QCoreApplication::translate("LoadOptions", "Seconds of load (default 10)."),
                "SECONDS"),
      connections_("connections",
                   QCoreApplication::translate("LoadOptions",
                                               "Keep-alive connections at most (default 10)."),
                   "C"),
      followers_("followers",
                 QCoreApplication::translate(
                     "LoadOptions", "Distinct followers: FromUserName and the query's openid "
                                    "vary over this many, --from followed by a number "
                                    "(default 1000)."),
                 "K"),
      threads_(
          "threads",
          QCoreApplication::translate("LoadOptions", "Threads sending (default: one per core)."),
          "N"),
      json_("json",
            QCoreApplication::translate("LoadOptions", "Also write the load summary as JSON."),
            "FILE"),
      report_("report",
              QCoreApplication::translate("LoadOptions",
                                          "Also write the run as an HTML page with charts."),
              "FILE.html"),
      api_("api",
           QCoreApplication::translate(
               "LoadOptions",
               "Serve the platform's API at HOST:PORT for the run (AppID from --appid, AppSecret "
               "from VANTREL_APP_SECRET) and time each push to the first customer-service "
               "message its follower gets through it, for servers that answer later."),
           "HOST:PORT"),
      patience_("patience",
                QCoreApplication::translate("LoadOptions",
                                            "With --api: how long a follower waits for the answer "
                                            "(default 5, the platform's deadline); later ones are "
                                            "counted."),
                "SECONDS") {}

QList<QCommandLineOption> LoadCommandOptions::all() const {
    return {load_,    rate_, duration_, connections_, followers_,
            threads_, json_, report_,   api_,         patience_};
}

std::optional<std::string> LoadCommandOptions::read(const QCommandLineParser& parser,
                                                    SendPlan& plan) const {
    LoadPlan& load = plan.load;
    load.enabled = parser.isSet(load_);
    if (!load.enabled) {
        for (const auto* option : {&rate_, &duration_, &connections_, &followers_, &threads_,
                                   &json_, &report_, &api_, &patience_}) {
            if (parser.isSet(*option)) {
                return translated("LoadOptions", "--%1 belongs to a load test: add --load")(
                    option->names().front());
            }
        }
        return std::nullopt;
    }
    // Real traffic goes only where the user points it on this command line, never to a
    // URL saved in the window's settings.
    if (!parser.isSet(QStringLiteral("url"))) {
        return translated("LoadOptions", "--load sends real traffic: name the server with --url")();
    }
    if (!parser.isSet(rate_)) {
        return translated("LoadOptions", "--load needs --rate: pushes per second, or max")();
    }
    if (parser.value(rate_) == "max") {
        load.rate = 0;
    } else {
        bool ok = false;
        load.rate = parser.value(rate_).toDouble(&ok);
        if (!ok || !(load.rate > 0) || load.rate > kMostPerSecond) {
            return translated("LoadOptions", "--rate needs pushes per second above 0, or max")();
        }
    }
    if (parser.isSet(duration_)) {
        bool ok = false;
        const double seconds = parser.value(duration_).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > kLongestSeconds) {
            return translated("LoadOptions", "--duration needs a number of seconds above 0")();
        }
        load.duration = std::chrono::milliseconds(std::llround(seconds * 1000));
    }
    const struct {
        const QCommandLineOption* option;
        int* value;
        int most;
    } counts[] = {{&connections_, &load.connections, kMostConnections},
                  {&followers_, &load.followers, 1'000'000'000},
                  {&threads_, &load.threads, 1024}};
    for (const auto& count : counts) {
        if (parser.isSet(*count.option)) {
            const auto value = countIn(parser.value(*count.option), count.most);
            if (!value) {
                return translated("LoadOptions", "--%1 needs a whole number from 1 to %2")(
                    count.option->names().front(), count.most);
            }
            *count.value = *value;
        }
    }
    if (parser.isSet(json_)) {
        load.jsonFile = parser.value(json_).toLocal8Bit().toStdString();
    }
    if (parser.isSet(report_)) {
        load.reportFile = parser.value(report_).toLocal8Bit().toStdString();
    }
    if (parser.isSet(api_)) {
        const auto listen = parser.value(api_).toStdString();
        load.api.emplace();
        if (!net::readListenAddress(listen, load.api->host, load.api->port)) {
            return translated("LoadOptions", "--api needs HOST:PORT (PORT 0: any free port), "
                                             "not %1")(listen);
        }
        load.api->appId = plan.platform.appId;
        load.api->secret = qEnvironmentVariable(kAppSecretVariable).toStdString();
        if (load.api->appId.empty() || load.api->secret.empty()) {
            return translated("LoadOptions", "--api needs the account's --appid and its "
                                             "AppSecret in VANTREL_APP_SECRET")();
        }
    }
    if (parser.isSet(patience_)) {
        bool ok = false;
        const double seconds = parser.value(patience_).toDouble(&ok);
        if (!parser.isSet(api_)) {
            return translated("LoadOptions", "--patience belongs to --api")();
        }
        if (!ok || !(seconds > 0) || seconds > kLongestSeconds) {
            return translated("LoadOptions", "--patience needs a number of seconds above 0")();
        }
        load.patience = std::chrono::milliseconds(std::llround(seconds * 1000));
    }
    if (plan.mode == SendMode::Verify || plan.reportLatency || plan.check || plan.showRequest ||
        plan.platform.probeForgery) {
        return translated("LoadOptions",
                          "--load cannot be combined with --verify, --repeat, --retry, --check, "
                          "--show-request or --probe-forgery")();
    }
    return std::nullopt;
}

} // namespace vantrel::cli
