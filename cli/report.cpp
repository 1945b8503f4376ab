#include "cli/report.h"

#include "cli/latency.h"
#include "cli/terminal_text.h"
#include "message/notices.h"
#include "message/system_text.h"

#include <iomanip>
#include <sstream>

namespace vantrel::cli {

namespace {

constexpr std::string_view kPrefix = "vantrel-send: ";
constexpr std::size_t kQuotedBodyLimit = 200;

} // namespace

// Every text of our own is UTF-8; the terminal gets the system code page, like the
// reply and the fields. Server text quoted in a notice (a reason phrase, a finding) can
// hold any byte: controls are made visible so each notice stays one honest line.
void Report::say(std::string_view utf8) const {
    streams_.err << kPrefix << visibleControls(systemFromUtf8(utf8)) << '\n';
}

// Piped or redirected the reply is exact; on a terminal the controls a terminal obeys
// are made visible, and it ends with a line break so the next notice starts on its own.
void Report::reply(const std::string& text, bool separate) const {
    auto& out = streams_.out;
    out << (streams_.outIsTerminal ? terminalSafeReply(text) : text);
    if ((separate || streams_.outIsTerminal) && !text.empty() && !text.ends_with('\n')) {
        out << '\n';
    }
    out.flush();
}

void Report::request(const net::HttpClient::RequestPreview& preview) const {
    if (preview.bytes.empty()) {
        say("the client will not send this request: " + preview.reason);
        return;
    }
    streams_.err << preview.bytes << (preview.bytes.ends_with('\n') ? "" : "\n");
}

void Report::transportFailure(const net::HttpOutcome& outcome) const {
    std::string text = notices::transportFailure(outcome.error);
    if (!outcome.reason.empty()) {
        text += " (" + outcome.reason + ")";
    }
    say(text);
}

void Report::serverError(const net::HttpOutcome& outcome, bool separate) const {
    reply(outcome.body, separate);
    say(std::string(notices::kServerError) + " (" + outcome.statusLine + ")");
}

bool Report::checkResult(const platform::ReplyCheck& check) const {
    for (const auto& finding : check.findings) {
        say("check: " + finding);
    }
    if (check.findings.empty()) {
        say(check.noReply ? "check: no reply (empty body or \"success\"), which the "
                            "platform accepts"
                          : "check: a valid passive reply");
    }
    return !check.findings.empty();
}

void Report::latencies(const std::vector<std::chrono::microseconds>& latencies) const {
    const auto summary = summarizeLatencies(latencies);
    std::string line = "latency min " + milliseconds(summary.min) + ", median " +
                       milliseconds(summary.median) + ", max " + milliseconds(summary.max);
    if (summary.overDeadline > 0) {
        line += "; " + std::to_string(summary.overDeadline) +
                " slower than the platform's 5-second deadline";
    }
    say(line);
}

std::string milliseconds(std::chrono::microseconds latency) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << static_cast<double>(latency.count()) / 1000.0
         << " ms";
    return text.str();
}

std::string quotedBody(const std::string& body) {
    if (body.empty()) {
        return "an empty body";
    }
    std::string shown = body.substr(0, kQuotedBodyLimit);
    return "\"" + shown + (body.size() > kQuotedBodyLimit ? "\"..." : "\"");
}

} // namespace vantrel::cli
