#include "cli/send_run.h"

#include "cli/latency.h"
#include "cli/terminal_text.h"
#include "message/composer.h"
#include "message/notices.h"
#include "message/reply_decoding.h"
#include "message/submission.h"
#include "message/system_text.h"
#include "net/http_client.h"
#include "platform/reply_check.h"
#include "platform/signature.h"

#include <QDateTime>

#include <chrono>
#include <iomanip>
#include <sstream>
#include <vector>

namespace vantrel::cli {

namespace {

using platform::checkPassiveReply;
using platform::freshEchostr;
using platform::freshSignedQuery;
using platform::signedMessageAddress;
using platform::verificationAddress;

using std::chrono::microseconds;

constexpr std::string_view kPrefix = "vantrel-send: ";
constexpr std::size_t kQuotedBodyLimit = 200;

// Every text of our own is UTF-8; the terminal gets the system code page, like the
// reply and the fields. Server text quoted in a notice (a reason phrase, a finding) can
// hold any byte: controls are made visible so each notice stays one honest line.
void say(std::ostream& err, std::string_view utf8) {
    err << kPrefix << visibleControls(systemFromUtf8(utf8)) << '\n';
}

// The reply as the window's result area would hold it. Piped or redirected it is exact;
// on a terminal the controls a terminal obeys are made visible, and it ends with a line
// break so the next notice does not start in its middle.
void showReply(std::ostream& out, const std::string& text, bool separate, bool terminal) {
    if (terminal) {
        out << terminalSafeReply(text);
    } else {
        out << text;
    }
    if ((separate || terminal) && !text.empty() && !text.ends_with('\n')) {
        out << '\n';
    }
    out.flush();
}

std::string milliseconds(microseconds latency) {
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

void showRequest(std::ostream& err, const net::HttpClient::RequestPreview& request) {
    if (request.bytes.empty()) {
        say(err, "the client will not send this request: " + request.reason);
        return;
    }
    err << request.bytes << (request.bytes.ends_with('\n') ? "" : "\n");
}

void reportTransportFailure(std::ostream& err, const net::HttpOutcome& outcome) {
    std::string text = notices::transportFailure(outcome.error);
    if (!outcome.reason.empty()) {
        text += " (" + outcome.reason + ")";
    }
    say(err, text);
}

// Prints what the window's result area would show and says what the platform would make
// of it; returns whether --check found anything.
bool reportMessageOutcome(const SendPlan& plan, const net::HttpOutcome& outcome,
                          bool separateReplies, const Streams& streams) {
    auto& err = streams.err;
    switch (outcome.kind) {
    case net::OutcomeKind::OtherFailure:
        reportTransportFailure(err, outcome);
        return false;
    case net::OutcomeKind::ProtocolFailure:
        showReply(streams.out, outcome.body, separateReplies, streams.outIsTerminal);
        say(err, std::string(notices::kServerError) + " (" + outcome.statusLine + ")");
        return false;
    case net::OutcomeKind::Reply:
        break;
    }
    const auto shown = decodeReplyForDisplay(outcome.body);
    showReply(streams.out, shown, separateReplies, streams.outIsTerminal);
    if (shown.empty()) {
        say(err, notices::kEmptyReply);
    }
    if (!plan.check) {
        return false;
    }
    const auto check = checkPassiveReply(outcome.body, {utf8FromSystem(plan.fromUserName),
                                                        utf8FromSystem(plan.toUserName),
                                                        QDateTime::currentSecsSinceEpoch()});
    for (const auto& finding : check.findings) {
        say(err, "check: " + finding);
    }
    if (check.findings.empty()) {
        say(err, check.noReply ? "check: no reply (empty body or \"success\"), which the "
                                 "platform accepts"
                               : "check: a valid passive reply");
    }
    return !check.findings.empty();
}

void reportLatencies(std::ostream& err, const std::vector<microseconds>& latencies) {
    const auto summary = summarizeLatencies(latencies);
    std::string line = "latency min " + milliseconds(summary.min) + ", median " +
                       milliseconds(summary.median) + ", max " + milliseconds(summary.max);
    if (summary.overDeadline > 0) {
        line += "; " + std::to_string(summary.overDeadline) +
                " slower than the platform's 5-second deadline";
    }
    say(err, line);
}

ExitStatus sendMessages(const SendPlan& plan, const Streams& streams) {
    auto& err = streams.err;
    const SubmissionFields fields{plan.url, plan.token, plan.content, plan.locationX,
                                  plan.locationY};
    if (const auto gap = firstFieldGap(plan.messageType, fields)) {
        // The window's notice, then the option that fills the field from here.
        say(err, std::string(gap->notice) +
                     (gap->focus == FocusTarget::LocationX ? " (--x, --y)" : " (--content)"));
        return ExitStatus::NotSent;
    }
    net::HttpClient client;
    applySubmissionRequestValues(client.request());
    PushValueGenerator values;
    const ComposerFields composerFields{plan.toUserName, plan.fromUserName, plan.content,
                                        plan.locationX, plan.locationY};
    std::string body;
    std::vector<microseconds> latencies;
    auto status = ExitStatus::Replied;
    for (int i = 0; i < plan.sends; ++i) {
        if (i == 0 || !plan.sameMessageEachTime) {
            body = composePushMessage(plan.messageType, composerFields, values);
        }
        // Each delivery is signed anew, as the platform signs every request it makes.
        const auto address =
            plan.sign
                ? signedMessageAddress(plan.url, freshSignedQuery(plan.token), plan.fromUserName)
                : submissionAddress(plan.url, plan.token);
        if (plan.showRequest) {
            showRequest(err, client.previewPost(address, body));
        }
        const auto started = std::chrono::steady_clock::now();
        const auto outcome = client.post(address, body);
        const auto latency =
            std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
        const bool findings = reportMessageOutcome(plan, outcome, plan.sends > 1, streams);
        status = worse(status, exitStatusFor(outcome, findings));
        if (plan.reportLatency) {
            latencies.push_back(latency);
            say(err, "send " + std::to_string(i + 1) + " of " + std::to_string(plan.sends) + ": " +
                         milliseconds(latency) +
                         (overDeadline(latency) ? " - slower than the platform's 5-second deadline"
                                                : ""));
        }
    }
    if (plan.reportLatency) {
        reportLatencies(err, latencies);
    }
    return status;
}

ExitStatus verifyUrl(const SendPlan& plan, const Streams& streams) {
    auto& err = streams.err;
    const auto echostr = freshEchostr();
    const auto address = verificationAddress(plan.url, freshSignedQuery(plan.token), echostr);
    net::HttpClient client;
    if (plan.showRequest) {
        showRequest(err, client.previewGet(address));
    }
    const auto outcome = client.get(address);
    switch (outcome.kind) {
    case net::OutcomeKind::OtherFailure:
        reportTransportFailure(err, outcome);
        return ExitStatus::NotSent;
    case net::OutcomeKind::ProtocolFailure:
        showReply(streams.out, outcome.body, false, streams.outIsTerminal);
        say(err, "verify: failed: status " + outcome.statusLine + " with " +
                     quotedBody(outcome.body) + "; a passing server answers 200 with echostr");
        return ExitStatus::ServerErrorOrFindings;
    case net::OutcomeKind::Reply:
        break;
    }
    showReply(streams.out, decodeReplyForDisplay(outcome.body), false, streams.outIsTerminal);
    if (outcome.body == echostr) {
        say(err, "verify: passed: the server echoed echostr");
        return ExitStatus::Replied;
    }
    const auto first = outcome.body.find_first_not_of(" \t\r\n");
    const auto last = outcome.body.find_last_not_of(" \t\r\n");
    const bool paddedEcho =
        first != std::string::npos && outcome.body.substr(first, last - first + 1) == echostr;
    say(err, "verify: failed: status " + outcome.statusLine + ", expected exactly echostr \"" +
                 echostr + "\", got " +
                 (paddedEcho ? std::string("echostr with white space around it")
                             : quotedBody(outcome.body)));
    return ExitStatus::ServerErrorOrFindings;
}

} // namespace

ExitStatus runSend(const SendPlan& plan, const Streams& streams) {
    auto& err = streams.err;
    if (plan.url.empty()) {
        say(err, "no server URL: pass --url, or save one in the vantrel window (config.ini "
                 "beside vantrel-send)");
        return ExitStatus::NotSent;
    }
    return plan.mode == SendMode::Verify ? verifyUrl(plan, streams) : sendMessages(plan, streams);
}

} // namespace vantrel::cli
