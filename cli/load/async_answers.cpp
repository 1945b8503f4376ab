#include "cli/load/async_answers.h"

#include "platform/user_text.h"

#include <QJsonObject>

#include <cstdio>

namespace vantrel::cli {

namespace {

double ms(std::chrono::microseconds value) {
    return static_cast<double>(value.count()) / 1e3;
}

std::string figure(double value, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

void AsyncAnswers::pushed(const std::string& follower, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    ++pushes_;
    auto& waiting = waiting_[follower];
    if (waiting.size() == kKeptPerFollower) {
        waiting.pop_front();
        ++unanswered_;
    }
    waiting.push_back(at);
}

void AsyncAnswers::undelivered(const std::string& follower) {
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(follower);
    if (found != waiting_.end() && !found->second.empty()) {
        found->second.pop_back();
        --pushes_;
    }
}

void AsyncAnswers::answered(const std::string& follower, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    const auto found = waiting_.find(follower);
    if (found == waiting_.end() || found->second.empty()) {
        return; // a message no push of this run asked for
    }
    const auto latency =
        std::chrono::duration_cast<std::chrono::microseconds>(at - found->second.front());
    found->second.pop_front();
    latency_.record(latency);
    if (latency > patience_) {
        ++late_;
    }
}

std::uint64_t AsyncAnswers::waiting() {
    std::lock_guard lock(mutex_);
    return pushes_ - latency_.count() - unanswered_;
}

void AsyncAnswers::finish() {
    std::lock_guard lock(mutex_);
    for (auto& [follower, waiting] : waiting_) {
        unanswered_ += waiting.size();
        waiting.clear();
    }
}

std::vector<std::string> AsyncAnswers::summary() const {
    const auto patience = figure(static_cast<double>(patience_.count()) / 1e3, "%g s");
    std::vector<std::string> lines;
    lines.push_back(translated("LoadRun", "answers through the API: %1 of %2 pushes got a "
                                          "customer-service message")(answers(), pushes_));
    if (answers() > 0) {
        lines.push_back(translated("LoadRun", "push to answer: p50 %1 ms, p90 %2 ms, p99 %3 ms, "
                                              "p99.9 %4 ms, max %5 ms")(
            figure(ms(latency_.percentile(0.5)), "%.1f"),
            figure(ms(latency_.percentile(0.9)), "%.1f"),
            figure(ms(latency_.percentile(0.99)), "%.1f"),
            figure(ms(latency_.percentile(0.999)), "%.1f"), figure(ms(latency_.max()), "%.1f")));
    }
    lines.push_back(translated("LoadRun", "past the follower's patience (%1): %2 (%3 late, %4 "
                                          "never answered)")(patience, late(), late_, unanswered_));
    return lines;
}

QJsonObject AsyncAnswers::json() const {
    // As the run's own latencies are written: microseconds, by percentile.
    QJsonObject latency{{"count", static_cast<qint64>(latency_.count())}};
    for (const auto& [name, share] :
         {std::pair{"p50", 0.5}, {"p90", 0.9}, {"p99", 0.99}, {"p99.9", 0.999}}) {
        latency.insert(QLatin1String(name),
                       static_cast<qint64>(latency_.percentile(share).count()));
    }
    latency.insert(QLatin1String("max"), static_cast<qint64>(latency_.max().count()));
    return QJsonObject{
        {"pushes", static_cast<qint64>(pushes_)},
        {"answered", static_cast<qint64>(answers())},
        {"pastPatience", static_cast<qint64>(late())},
        {"answeredLate", static_cast<qint64>(late_)},
        {"neverAnswered", static_cast<qint64>(unanswered_)},
        {"patienceMilliseconds", static_cast<qint64>(patience_.count())},
        {"latencyMicroseconds", latency},
    };
}

} // namespace vantrel::cli
