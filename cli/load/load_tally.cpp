#include "cli/load/load_tally.h"

#include "cli/common/latency.h"
#include "platform/reply_check.h"
#include "platform/reply_elements.h"
#include "platform/user_text.h"

#include <QJsonValue>

#include <cstdio>
#include <numeric>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;

struct Percentile {
    const char* name;
    double share;
};
constexpr Percentile kPercentiles[] = {{"p50", 0.5}, {"p90", 0.9}, {"p99", 0.99}, {"p99.9", 0.999}};

// "87 µs", "12.3 ms", "1.24 s": three figures whatever the scale.
std::string shortDuration(microseconds latency) {
    const auto micros = static_cast<double>(latency.count());
    char text[32];
    if (micros < 1000) {
        std::snprintf(text, sizeof text, "%.0f µs", micros);
    } else if (micros < 1e6) {
        std::snprintf(text, sizeof text, micros < 1e4 ? "%.2f ms" : "%.1f ms", micros / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", micros / 1e6);
    }
    return text;
}

std::string share(std::uint64_t part, std::uint64_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f%%",
                  whole == 0 ? 0.0
                             : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

double perSecond(std::uint64_t count, microseconds elapsed) {
    return elapsed.count() <= 0
               ? 0.0
               : static_cast<double>(count) * 1e6 / static_cast<double>(elapsed.count());
}

} // namespace

std::string_view failureName(net::TransportError error) {
    using net::TransportError;
    switch (error) {
    case TransportError::None:
        return "none";
    case TransportError::UnsupportedScheme:
        return "unsupported-scheme";
    case TransportError::BadAddress:
        return "bad-address";
    case TransportError::NameLookup:
        return "name-lookup";
    case TransportError::ConnectionRefused:
        return "connection-refused";
    case TransportError::ConnectFailed:
        return "connect-failed";
    case TransportError::Timeout:
        return "timeout";
    case TransportError::ConnectionClosed:
        return "connection-closed";
    case TransportError::ReplyTooLarge:
        return "reply-too-large";
    case TransportError::Io:
        return "io";
    case TransportError::Tls:
        return "tls";
    case TransportError::Cancelled:
        return "cancelled";
    }
    return "unknown";
}

void LoadTally::add(const net::HttpOutcome& outcome, microseconds latency, microseconds at) {
    ++sent_;
    switch (outcome.kind) {
    case net::OutcomeKind::Reply: {
        const bool empty = platform::isNoReply(outcome.body);
        ++(empty ? noContent_ : replies_);
        record(empty ? LoadOutcome::NoContent : LoadOutcome::Reply, latency, at);
        return;
    }
    case net::OutcomeKind::ProtocolFailure:
        ++serverErrors_;
        record(LoadOutcome::ServerError, latency, at);
        return;
    case net::OutcomeKind::OtherFailure: {
        const auto index = static_cast<std::size_t>(outcome.error);
        ++failures_[index];
        if (firstReason_[index].empty()) {
            firstReason_[index] = outcome.reason;
        }
        // A refused connection says nothing of how fast the server answers; a push that
        // ran out of time missed the deadline whatever its latency reads.
        const bool timedOut = outcome.error == net::TransportError::Timeout;
        overDeadline_ += timedOut ? 1u : 0u;
        if (timedOut) {
            latency_.record(latency);
        }
        timeline_.add(at, LoadOutcome::Failure, timedOut, latency, timedOut);
        return;
    }
    }
}

void LoadTally::add(const LoadTally& other) {
    sent_ += other.sent_;
    replies_ += other.replies_;
    noContent_ += other.noContent_;
    serverErrors_ += other.serverErrors_;
    overDeadline_ += other.overDeadline_;
    for (std::size_t index = 0; index < kErrors; ++index) {
        failures_[index] += other.failures_[index];
        if (firstReason_[index].empty()) {
            firstReason_[index] = other.firstReason_[index];
        }
    }
    latency_.add(other.latency_);
    timeline_.add(other.timeline_);
}

void LoadTally::record(LoadOutcome outcome, microseconds latency, microseconds at) {
    latency_.record(latency);
    const bool late = cli::overDeadline(latency);
    overDeadline_ += late ? 1u : 0u;
    timeline_.add(at, outcome, late, latency, true);
}

std::vector<std::pair<std::string, std::string>> LoadTally::failureExamples() const {
    std::vector<std::pair<std::string, std::string>> examples;
    for (std::size_t index = 0; index < kErrors; ++index) {
        if (failures_[index] > 0) {
            examples.emplace_back(
                std::string(failureName(static_cast<net::TransportError>(index))) + " × " +
                    std::to_string(failures_[index]),
                firstReason_[index]);
        }
    }
    return examples;
}

std::uint64_t LoadTally::failures() const {
    return std::accumulate(failures_.begin(), failures_.end(), std::uint64_t{0});
}

std::uint64_t LoadTally::failures(net::TransportError error) const {
    return failures_[static_cast<std::size_t>(error)];
}

std::vector<std::string> LoadTally::summary(double rate, microseconds elapsed, int connections,
                                            std::uint64_t opened) const {
    std::vector<std::string> lines;
    lines.push_back(translated("LoadTally", "load: %1 pushes in %2 over %3 connections (%4 "
                                            "opened): %5 per second")(
        sent_, shortDuration(elapsed), connections, opened,
        static_cast<qlonglong>(std::llround(perSecond(sent_, elapsed)))));
    lines.push_back(translated("LoadTally", "outcomes: %1 replies, %2 empty or \"success\", %3 "
                                            "server errors, %4 transport failures")(
        replies_, noContent_, serverErrors_, failures()));
    for (std::size_t at = 0; at < kErrors; ++at) {
        if (failures_[at] > 0) {
            lines.push_back(translated("LoadTally", "  %1 × %2, e.g. %3")(
                failures_[at], std::string(failureName(static_cast<net::TransportError>(at))),
                firstReason_[at]));
        }
    }
    std::string percentiles;
    for (const auto& p : kPercentiles) {
        percentiles +=
            std::string(p.name) + " " + shortDuration(latency_.percentile(p.share)) + ", ";
    }
    percentiles += "max " + shortDuration(latency_.max());
    lines.push_back(
        rate > 0 ? translated("LoadTally", "latency from each push's scheduled "
                                           "start: %1")(percentiles)
                 : translated("LoadTally", "latency from each push's send: %1")(percentiles));
    lines.push_back(translated("LoadTally", "slower than the platform's 5 s: %1 (%2 of the "
                                            "pushes)")(overDeadline_, share(overDeadline_, sent_)));
    return lines;
}

QJsonObject LoadTally::json(double rate, microseconds elapsed, int connections,
                            std::uint64_t opened) const {
    const auto number = [](std::uint64_t value) { return QJsonValue(static_cast<double>(value)); };
    QJsonObject failures;
    for (std::size_t at = 0; at < kErrors; ++at) {
        if (failures_[at] > 0) {
            failures[QString::fromLatin1(failureName(static_cast<net::TransportError>(at)))] =
                number(failures_[at]);
        }
    }
    QJsonObject latency;
    for (const auto& p : kPercentiles) {
        latency[QString::fromLatin1(p.name)] =
            number(static_cast<std::uint64_t>(latency_.percentile(p.share).count()));
    }
    latency["max"] = number(static_cast<std::uint64_t>(latency_.max().count()));
    latency["count"] = number(latency_.count());
    latency["from"] = rate > 0 ? "scheduled-start" : "send";
    return QJsonObject{
        {"rate", rate > 0 ? QJsonValue(rate) : QJsonValue("max")},
        {"connections", connections},
        {"connectionsOpened", number(opened)},
        {"elapsedSeconds", static_cast<double>(elapsed.count()) / 1e6},
        {"sent", number(sent_)},
        {"perSecond", perSecond(sent_, elapsed)},
        {"replies", number(replies_)},
        {"emptyOrSuccess", number(noContent_)},
        {"serverErrors", number(serverErrors_)},
        {"transportFailures", failures},
        {"latencyMicroseconds", latency},
        {"overDeadline", number(overDeadline_)},
        {"overDeadlineShare",
         sent_ == 0 ? 0.0 : static_cast<double>(overDeadline_) / static_cast<double>(sent_)},
    };
}

std::string LoadTally::progress(microseconds elapsed) const {
    return translated("LoadTally", "%1  %2 pushes, %3 per second, %4 failures, %5 server errors, "
                                   "p99 %6, over 5 s: %7")(
        shortDuration(elapsed), sent_,
        static_cast<qlonglong>(std::llround(perSecond(sent_, elapsed))), failures(), serverErrors_,
        shortDuration(latency_.percentile(0.99)), overDeadline_);
}

} // namespace vantrel::cli
