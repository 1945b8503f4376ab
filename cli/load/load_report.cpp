#include "cli/load/load_report.h"

#include "platform/user_text.h"

#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;

constexpr double kWidth = 880;
constexpr double kHeight = 260;
constexpr double kLeft = 70;
constexpr double kRight = 20;
constexpr double kTop = 16;
constexpr double kBottom = 34;

// Outcome colours, in LoadOutcome's order, and the two latency lines.
constexpr const char* kOutcomeColours[] = {"#2f7ed8", "#8bbc21", "#e4a11b", "#c42525"};
constexpr const char* kP50Colour = "#2f7ed8";
constexpr const char* kP99Colour = "#8e44ad";
constexpr const char* kDeadlineColour = "#c42525";

std::string number(double value, int decimals = 0) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// "850 µs", "12 ms", "1.5 s": an axis label.
std::string shortLatency(double micros) {
    if (micros < 1000) {
        return number(micros) + " µs";
    }
    if (micros < 1e6) {
        return number(micros / 1e3, micros < 1e4 && std::fmod(micros, 1e3) != 0 ? 1 : 0) + " ms";
    }
    return number(micros / 1e6, std::fmod(micros, 1e6) != 0 ? 1 : 0) + " s";
}

// 1, 2 or 5 times a power of ten, so that about `count` steps span `top`.
double niceStep(double top, int count) {
    const double raw = std::max(top, 1e-9) / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= factor * power) {
            return factor * power;
        }
    }
    return 10 * power;
}

// A chart's frame: the plot area, its axes and the SVG around it.
class Chart {
public:
    // `numbered`: ticks at round numbers of x; otherwise the caller places them (xLabel).
    Chart(std::string_view label, double xEnd, std::string_view xUnit, bool numbered = true)
        : xEnd_(std::max(xEnd, 1e-9)) {
        svg_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + number(kWidth) + " " +
                number(kHeight) + "\" role=\"img\" aria-label=\"" + htmlEscaped(label) + "\">";
        svg_ += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(kTop) + "\" width=\"" +
                number(plotWidth()) + "\" height=\"" + number(plotHeight()) +
                "\" fill=\"#fbfbfd\" stroke=\"#ccd\"/>";
        const double step = niceStep(xEnd_, 8);
        for (double x = 0; numbered && x <= xEnd_ + 1e-9; x += step) {
            const auto at = number(xAt(x), 1);
            svg_ += "<line x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + number(kTop) + "\" y2=\"" +
                    number(kTop + plotHeight() + 4) + "\" stroke=\"#e3e3ea\"/>";
            svg_ += "<text x=\"" + at + "\" y=\"" + number(kHeight - 16) +
                    "\" text-anchor=\"middle\">" + number(x) + "</text>";
        }
        svg_ += "<text x=\"" + number(kLeft + plotWidth()) + "\" y=\"" + number(kHeight - 2) +
                "\" text-anchor=\"end\" class=\"unit\">" + htmlEscaped(xUnit) + "</text>";
    }

    // The y axis: linear from 0 to `top`, or logarithmic over whole decades.
    void linearY(double top, const std::function<std::string(double)>& label) {
        const double step = niceStep(top, 5);
        yLow_ = 0;
        yHigh_ = std::max(step, std::ceil(top / step) * step);
        for (double y = 0; y <= yHigh_ + 1e-9; y += step) {
            yTick(y, label(y));
        }
    }
    void logY(double low, double high, const std::function<std::string(double)>& label) {
        log_ = true;
        yLow_ = std::pow(10.0, std::floor(std::log10(std::max(low, 1.0))));
        yHigh_ = std::pow(10.0, std::ceil(std::log10(std::max({high, low * 10, 10.0}))));
        for (double y = yLow_; y <= yHigh_ * 1.0001; y *= 10) {
            yTick(y, label(y));
        }
    }

    void polyline(const std::vector<std::pair<double, double>>& points, const char* colour,
                  bool dots = false) {
        if (points.empty()) {
            return;
        }
        std::string list;
        for (const auto& [x, y] : points) {
            list += number(xAt(x), 1) + "," + number(yAt(y), 1) + " ";
            if (dots) {
                svg_ += "<circle cx=\"" + number(xAt(x), 1) + "\" cy=\"" + number(yAt(y), 1) +
                        "\" r=\"3\" fill=\"" + colour + "\"/>";
            }
        }
        svg_ += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
                "\" stroke-width=\"2\" points=\"" + list + "\"/>";
    }

    void bar(double x, double width, double from, double to, const char* colour) {
        if (to <= from) {
            return;
        }
        svg_ += "<rect x=\"" + number(xAt(x), 2) + "\" y=\"" + number(yAt(to), 2) + "\" width=\"" +
                number(std::max(xAt(x + width) - xAt(x), 0.5), 2) + "\" height=\"" +
                number(yAt(from) - yAt(to), 2) + "\" fill=\"" + colour + "\"/>";
    }

    void horizontal(double y, const char* colour, std::string_view label) {
        if (y < yLow_ || y > yHigh_) {
            return;
        }
        const auto at = number(yAt(y), 1);
        svg_ += "<line x1=\"" + number(kLeft) + "\" x2=\"" + number(kLeft + plotWidth()) +
                "\" y1=\"" + at + "\" y2=\"" + at + "\" stroke=\"" + colour +
                "\" stroke-width=\"2\" stroke-dasharray=\"8 5\"/>";
        svg_ += "<text x=\"" + number(kLeft + plotWidth() - 6) + "\" y=\"" + number(yAt(y) - 6, 1) +
                "\" text-anchor=\"end\" fill=\"" + colour + "\">" + htmlEscaped(label) + "</text>";
    }

    // A tick label placed by hand, for an axis that is not linear.
    void xLabel(double x, std::string_view label) {
        const auto at = number(xAt(x), 1);
        svg_ += "<line x1=\"" + at + "\" x2=\"" + at + "\" y1=\"" + number(kTop) + "\" y2=\"" +
                number(kTop + plotHeight() + 4) + "\" stroke=\"#e3e3ea\"/>";
        svg_ += "<text x=\"" + at + "\" y=\"" + number(kHeight - 16) +
                "\" text-anchor=\"middle\">" + htmlEscaped(label) + "</text>";
    }

    std::string done() { return svg_ + "</svg>"; }

private:
    static double plotWidth() { return kWidth - kLeft - kRight; }
    static double plotHeight() { return kHeight - kTop - kBottom; }
    double xAt(double x) const { return kLeft + plotWidth() * std::clamp(x / xEnd_, 0.0, 1.0); }
    double yAt(double y) const {
        double share = 0;
        if (log_) {
            share = (std::log10(std::max(y, yLow_)) - std::log10(yLow_)) /
                    (std::log10(yHigh_) - std::log10(yLow_));
        } else {
            share = (y - yLow_) / (yHigh_ - yLow_);
        }
        return kTop + plotHeight() * (1 - std::clamp(share, 0.0, 1.0));
    }
    void yTick(double y, const std::string& label) {
        const auto at = number(yAt(y), 1);
        svg_ += "<line x1=\"" + number(kLeft - 4) + "\" x2=\"" + number(kLeft + plotWidth()) +
                "\" y1=\"" + at + "\" y2=\"" + at + "\" stroke=\"#e3e3ea\"/>";
        svg_ += "<text x=\"" + number(kLeft - 8) + "\" y=\"" + number(yAt(y) + 4, 1) +
                "\" text-anchor=\"end\">" + htmlEscaped(label) + "</text>";
    }

    std::string svg_;
    double xEnd_;
    double yLow_ = 0;
    double yHigh_ = 1;
    bool log_ = false;
};

std::string legend(const std::vector<std::pair<std::string, const char*>>& entries) {
    std::string html = "<p class=\"legend\">";
    for (const auto& [label, colour] : entries) {
        html += "<span><i style=\"background:" + std::string(colour) + "\"></i>" +
                htmlEscaped(label) + "</span>";
    }
    return html + "</p>";
}

std::string section(std::string_view title, const std::string& body) {
    return "<section><h2>" + htmlEscaped(title) + "</h2>" + body + "</section>";
}

std::string table(const LoadReportContent::Rows& rows) {
    std::string html = "<table>";
    for (const auto& [label, value] : rows) {
        html += "<tr><th>" + htmlEscaped(label) + "</th><td>" + htmlEscaped(value) + "</td></tr>";
    }
    return html + "</table>";
}

// Seconds from the run's start at the middle of each slot.
double slotMiddle(const LoadTimeline& timeline, std::size_t index) {
    return (static_cast<double>(index) + 0.5) * static_cast<double>(timeline.slotLength().count());
}

// The seconds a slot covers: the last one ends with the run, which seldom fills it, and
// its pushes divided by a whole slot would show a drop that never happened.
double slotSeconds(const LoadTimeline& timeline, std::size_t index, microseconds elapsed) {
    const double width = static_cast<double>(timeline.slotLength().count());
    const double left =
        static_cast<double>(elapsed.count()) / 1e6 - static_cast<double>(index) * width;
    return index + 1 == timeline.used() ? std::clamp(left, width / 4, width) : width;
}

// The slots the charts of counts show: a last one that holds only the run's final
// moment (the replies still coming in after the last push was sent) is left out, as a
// rate over a few milliseconds says nothing. The totals and percentiles keep its pushes.
std::size_t slotsShown(const LoadTimeline& timeline, microseconds elapsed) {
    const auto used = timeline.used();
    const double width = static_cast<double>(timeline.slotLength().count());
    const bool shortLast = used > 1 && static_cast<double>(elapsed.count()) / 1e6 -
                                               static_cast<double>(used - 1) * width <
                                           width / 4;
    return shortLast ? used - 1 : used;
}

std::string throughputChart(const LoadTimeline& timeline, microseconds elapsed) {
    const double width = static_cast<double>(timeline.slotLength().count());
    const std::size_t shown = slotsShown(timeline, elapsed);
    const double end = static_cast<double>(shown) * width;
    std::vector<std::pair<double, double>> points;
    double top = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        const double rate =
            static_cast<double>(timeline.slot(i).total()) / slotSeconds(timeline, i, elapsed);
        points.emplace_back(slotMiddle(timeline, i), rate);
        top = std::max(top, rate);
    }
    const auto title = translated("LoadReport", "Pushes per second")();
    Chart chart(title, end, translated("LoadReport", "seconds into the run")());
    chart.linearY(top * 1.1, [](double y) { return number(y); });
    chart.polyline(points, kOutcomeColours[0], points.size() < 40);
    return section(title, chart.done());
}

std::string latencyOverTimeChart(const LoadTimeline& timeline, microseconds deadline) {
    const double width = static_cast<double>(timeline.slotLength().count());
    const double end = static_cast<double>(timeline.used()) * width;
    std::vector<std::pair<double, double>> p50;
    std::vector<std::pair<double, double>> p99;
    double low = 1e12;
    double high = 1;
    for (std::size_t i = 0; i < timeline.used(); ++i) {
        const auto& latencies = timeline.slot(i).latencies;
        if (latencies.count() == 0) {
            continue;
        }
        const auto x = slotMiddle(timeline, i);
        const auto median = static_cast<double>(latencies.percentile(0.5).count());
        const auto tail = static_cast<double>(latencies.percentile(0.99).count());
        p50.emplace_back(x, median);
        p99.emplace_back(x, tail);
        low = std::min(low, median);
        high = std::max(high, tail);
    }
    const auto limit = static_cast<double>(deadline.count());
    const auto title = translated("LoadReport", "Latency over time: p50 and p99")();
    Chart chart(title, end, translated("LoadReport", "seconds into the run")());
    // The deadline stays in view: how far below it the server answers is the point.
    chart.logY(std::min(low, high), std::max(high, limit), shortLatency);
    chart.polyline(p50, kP50Colour, p50.size() < 40);
    chart.polyline(p99, kP99Colour, p99.size() < 40);
    chart.horizontal(
        limit, kDeadlineColour,
        translated("LoadReport", "the platform gives up after %1")(shortLatency(limit)));
    return section(title, chart.done() + legend({{"p50", kP50Colour}, {"p99", kP99Colour}}));
}

std::string outcomesChart(const LoadTimeline& timeline, microseconds elapsed) {
    const double width = static_cast<double>(timeline.slotLength().count());
    const std::size_t shown = slotsShown(timeline, elapsed);
    const double end = static_cast<double>(shown) * width;
    double top = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        top = std::max(top, static_cast<double>(timeline.slot(i).total()) /
                                slotSeconds(timeline, i, elapsed));
    }
    const auto title = translated("LoadReport", "Outcomes per second, by kind")();
    Chart chart(title, end, translated("LoadReport", "seconds into the run")());
    chart.linearY(top * 1.1, [](double y) { return number(y); });
    for (std::size_t i = 0; i < shown; ++i) {
        double from = 0;
        for (std::size_t kind = 0; kind < kLoadOutcomes; ++kind) {
            const double to = from + static_cast<double>(timeline.slot(i).outcomes[kind]) /
                                         slotSeconds(timeline, i, elapsed);
            chart.bar(static_cast<double>(i) * width, width * 0.9, from, to, kOutcomeColours[kind]);
            from = to;
        }
    }
    return section(
        title, chart.done() +
                   legend({{translated("LoadReport", "reply with content")(), kOutcomeColours[0]},
                           {translated("LoadReport", "empty or \"success\"")(), kOutcomeColours[1]},
                           {translated("LoadReport", "server error")(), kOutcomeColours[2]},
                           {translated("LoadReport", "transport failure")(), kOutcomeColours[3]}}));
}

// Percentile on the axis HDR histograms use: each step right is ten times rarer.
double rarity(double share) {
    return std::log10(1 / std::max(1 - share, 1e-6));
}

std::string distributionChart(const LoadReportContent& content) {
    std::vector<std::pair<double, double>> points;
    double low = 1e12;
    double high = 1;
    double end = 1;
    for (const auto& [share, latency] : content.percentiles) {
        const auto micros = static_cast<double>(latency.count());
        points.emplace_back(rarity(share), micros);
        low = std::min(low, std::max(micros, 1.0));
        high = std::max(high, micros);
        end = std::max(end, rarity(share));
    }
    const auto limit = static_cast<double>(content.deadline.count());
    const auto title = translated("LoadReport", "Latency by percentile")();
    Chart chart(title, std::ceil(end), translated("LoadReport", "percentile")(), false);
    const char* labels[] = {"0%", "90%", "99%", "99.9%", "99.99%", "99.999%", "99.9999%"};
    for (int decade = 0; decade <= static_cast<int>(std::ceil(end)) && decade < 7; ++decade) {
        chart.xLabel(decade, labels[decade]);
    }
    chart.logY(std::min(low, high), std::max(high, limit), shortLatency);
    chart.polyline(points, kP99Colour, true);
    chart.horizontal(
        limit, kDeadlineColour,
        translated("LoadReport", "the platform gives up after %1")(shortLatency(limit)));
    return section(title, chart.done());
}

constexpr const char* kStyle = R"(
body{font:14px/1.45 system-ui,-apple-system,"Segoe UI","Noto Sans CJK SC","WenQuanYi Micro Hei",sans-serif;margin:0;background:#f3f4f8;color:#1d2330}
header{background:#1d2330;color:#fff;padding:18px 32px}
header h1{margin:0;font-size:20px;font-weight:600}
header p{margin:4px 0 0;color:#aab;word-break:break-all}
main{max-width:960px;margin:0 auto;padding:16px 24px 40px}
.cards{display:flex;flex-wrap:wrap;gap:12px;margin:8px 0 16px}
.card{background:#fff;border-radius:8px;padding:10px 16px;min-width:120px;box-shadow:0 1px 3px #0002}
.card b{display:block;font-size:22px}
.card span{color:#667;font-size:12px}
section{background:#fff;border-radius:8px;padding:12px 20px;margin:14px 0;box-shadow:0 1px 3px #0002}
h2{font-size:15px;margin:4px 0 8px}
svg{width:100%;height:auto;font-size:11px;fill:#445}
svg .unit{fill:#889}
.legend span{margin-right:18px;font-size:12px}
.legend i{display:inline-block;width:12px;height:12px;border-radius:2px;margin-right:6px;vertical-align:-1px}
table{border-collapse:collapse;width:100%}
th,td{text-align:left;padding:4px 8px;border-bottom:1px solid #eef;vertical-align:top}
th{width:34%;color:#556;font-weight:500}
td{word-break:break-word}
.grid{display:grid;grid-template-columns:1fr 1fr;gap:14px}
.grid section{margin:0}
)";

} // namespace

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string loadReportHtml(const LoadReportContent& content) {
    const auto heading = translated("LoadReport", "vantrel-send load run")();
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\">"
                       // Nothing of the page may come from anywhere but the page itself.
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                       "'none'; style-src 'unsafe-inline'; img-src data:\">";
    html += "<title>" + htmlEscaped(heading + " — " + content.title) + "</title><style>" + kStyle +
            "</style></head><body>";
    html += "<header><h1>" + htmlEscaped(heading) + "</h1><p>" + htmlEscaped(content.title) +
            "</p></header><main><div class=\"cards\">";
    for (const auto& [label, value] : content.headline) {
        html += "<div class=\"card\"><b>" + htmlEscaped(value) + "</b><span>" + htmlEscaped(label) +
                "</span></div>";
    }
    html += "</div>";
    if (content.timeline != nullptr && content.timeline->used() > 0) {
        html += throughputChart(*content.timeline, content.elapsed);
        html += latencyOverTimeChart(*content.timeline, content.deadline);
    }
    if (!content.percentiles.empty()) {
        html += distributionChart(content);
    }
    if (content.timeline != nullptr && content.timeline->used() > 0) {
        html += outcomesChart(*content.timeline, content.elapsed);
    }
    if (!content.failures.empty()) {
        html += section(translated("LoadReport", "Transport failures")(), table(content.failures));
    }
    html += "<div class=\"grid\">" +
            section(translated("LoadReport", "The run")(), table(content.options)) +
            section(translated("LoadReport", "The client's machine")(), table(content.machine)) +
            "</div>";
    html += "<p style=\"color:#889;font-size:12px\">" +
            htmlEscaped(
                content.openLoop
                    ? translated("LoadReport", "Latency counts from each push's scheduled start.")()
                    : translated("LoadReport", "Latency counts from each push's send.")()) +
            "</p></main></body></html>\n";
    return html;
}

LoadReportContent::Rows thisMachine() {
    LoadReportContent::Rows rows;
    rows.emplace_back(translated("LoadReport", "system")(),
                      QSysInfo::prettyProductName().toStdString());
    rows.emplace_back(translated("LoadReport", "kernel")(),
                      (QSysInfo::kernelType() + " " + QSysInfo::kernelVersion()).toStdString());
    std::string processor = QSysInfo::currentCpuArchitecture().toStdString();
    QFile cpuinfo("/proc/cpuinfo");
    // Read whole: /proc reports a size of 0, which atEnd() takes at its word.
    if (cpuinfo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const auto& line : cpuinfo.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                processor = line.mid(line.indexOf(':') + 1).trimmed().toStdString();
                break;
            }
        }
    }
    rows.emplace_back(translated("LoadReport", "processor")(), processor);
    rows.emplace_back(translated("LoadReport", "cores")(),
                      std::to_string(std::thread::hardware_concurrency()));
    return rows;
}

} // namespace vantrel::cli
