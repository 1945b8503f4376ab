#include "cli/common/report.h"

#include "cli/common/exit_status.h"
#include "cli/common/latency.h"
#include "cli/common/notice_text.h"
#include "cli/common/recorded_request.h"
#include "cli/common/terminal_text.h"
#include "message/notices.h"
#include "message/system_text.h"
#include "platform/delivery.h"
#include "platform/user_text.h"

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
        say(translated("Report", "the client will not send this request: %1")(preview.reason));
        return;
    }
    // A terminal's scrollback and a CI log keep it: the token and cookies stay out.
    const auto shown = withSecretsBlanked(preview.bytes);
    streams_.err << shown << (shown.ends_with('\n') ? "" : "\n");
}

void Report::pushBeforeEncryption(const std::string& xml) const {
    say(translated("Report", "push before encryption:")());
    streams_.err << xml << (xml.ends_with('\n') ? "" : "\n");
}

// The notice is the window's own, the same in every language; the reason after it is a
// step of net/ ("connect: ...", "read: ..."), technical and left in English.
void Report::transportFailure(const net::HttpOutcome& outcome) const {
    // A certificate a CI job can fix is named before the general notice.
    if (outcome.error == net::TransportError::Tls) {
        if (outcome.reason.find("not signed by a trusted CA") != std::string::npos) {
            say(translated("Report", "the server's certificate is not signed by a trusted CA: "
                                     "pass --cacert FILE (%1)")(outcome.reason));
            return;
        }
        if (outcome.reason.find("host name mismatch") != std::string::npos) {
            say(translated("Report",
                           "the server's certificate names another host (%1)")(outcome.reason));
            return;
        }
    }
    std::string text = noticeText(notices::transportFailure(outcome.error));
    if (!outcome.reason.empty()) {
        text += " (" + outcome.reason + ")";
    }
    say(text);
}

void Report::serverError(const net::HttpOutcome& outcome, bool separate) const {
    reply(outcome.body, separate);
    say(noticeText(notices::kServerError) + " (" + outcome.statusLine + ")");
    if (outcome.bodyTruncated) {
        // The status is what matters; the body shown is what fit under the client's cap.
        say(translated("Report", "the error body was cut at %1 bytes; the rest was not read")(
            std::to_string(outcome.body.size())));
    }
}

bool Report::failure(const net::HttpOutcome& outcome, bool separate) const {
    if (malformedStatus(outcome)) {
        reply(outcome.body, separate);
        say(translated("Report", "malformed status line: %1; a status code has exactly three "
                                 "digits")(quotedBody(outcome.statusLine)));
        return true;
    }
    switch (outcome.kind) {
    case net::OutcomeKind::OtherFailure:
        transportFailure(outcome);
        return true;
    case net::OutcomeKind::ProtocolFailure:
        serverError(outcome, separate);
        return true;
    case net::OutcomeKind::Reply:
        break;
    }
    return false;
}

bool Report::checkResult(const platform::ReplyCheck& check, bool strict) const {
    for (const auto& finding : check.findings) {
        say(finding.severity == platform::Severity::Error
                ? translated("Report", "check: error: %1")(finding.text)
                : translated("Report", "check: warning: %1")(finding.text));
    }
    if (!check.hasErrors()) {
        const auto warnings = check.findings.size();
        say(check.noReply ? translated("Report", "check: no reply (empty body or \"success\"), "
                                                 "which the platform accepts")()
            : warnings == 0
                ? translated("Report", "check: a valid passive reply")()
                : translated("Report", "check: a valid passive reply, with %1 warning(s)%2")(
                      warnings,
                      strict ? translated("Report", ", which --strict fails")() : std::string()));
    }
    return check.fails(strict);
}

void Report::latencies(const std::vector<std::chrono::microseconds>& latencies) const {
    const auto summary = summarizeLatencies(latencies);
    const auto line = translated("Report", "latency min %1, median %2, max %3")(
        milliseconds(summary.min), milliseconds(summary.median), milliseconds(summary.max));
    say(summary.overDeadline > 0
            ? translated("Report", "%1; %2 slower than the platform's 5-second deadline")(
                  line, summary.overDeadline)
            : line);
}

std::string sendLatencyLine(int number, int sends, std::chrono::microseconds latency) {
    return overDeadline(latency)
               ? translated("Report", "send %1 of %2: %3 - slower than the platform's 5-second "
                                      "deadline")(number, sends, milliseconds(latency))
               : translated("Report", "send %1 of %2: %3")(number, sends, milliseconds(latency));
}

std::string milliseconds(std::chrono::microseconds latency) {
    return platform::millisecondsText(latency);
}

std::string quotedBody(const std::string& body) {
    if (body.empty()) {
        return translated("Report", "an empty body")();
    }
    std::string shown = body.substr(0, kQuotedBodyLimit);
    return "\"" + shown + (body.size() > kQuotedBodyLimit ? "\"..." : "\"");
}

} // namespace vantrel::cli
