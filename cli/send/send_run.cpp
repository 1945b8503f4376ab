#include "cli/send/send_run.h"

#include "cli/common/exchange_setup.h"
#include "cli/common/latency.h"
#include "cli/common/notice_text.h"
#include "cli/send/platform_run.h"
#include "message/composer.h"
#include "message/message_type.h"
#include "message/notices.h"
#include "message/reply_decoding.h"
#include "message/submission.h"
#include "message/system_text.h"
#include "net/http_client.h"
#include "platform/reply_judgement.h"
#include "platform/signature.h"
#include "platform/user_text.h"
#include "platform/verify_url.h"

#include <chrono>
#include <vector>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;

// Prints what the window's result area would show and says what the platform would make
// of it; returns whether --check found anything.
bool reportMessageOutcome(const SendPlan& plan, const net::HttpOutcome& outcome,
                          microseconds latency, bool separateReplies, const Report& report) {
    if (report.failure(outcome, separateReplies)) {
        return false;
    }
    const auto shown = decodeReplyForDisplay(outcome.body);
    report.reply(shown, separateReplies);
    if (shown.empty()) {
        report.say(noticeText(notices::kEmptyReply));
    }
    if (!plan.check) {
        return false;
    }
    const platform::PushFacts push{utf8FromSystem(plan.fromUserName),
                                   utf8FromSystem(plan.toUserName),
                                   platform::pushKindOfWindowMessage(plan.messageType)};
    return report.checkResult(
        platform::checkPassiveReply(outcome.body, platform::expectationFor(push, outcome, latency)),
        plan.strict);
}

// The window's traffic: its composer, its address (or the signed query with --sign),
// its request values.
ExitStatus sendWindowMessages(const SendPlan& plan, const Report& report) {
    std::optional<std::string> givenBody;
    if (plan.bodyFile) {
        std::string error;
        givenBody = readGivenBody(*plan.bodyFile, error);
        if (!givenBody) {
            report.say(error);
            return ExitStatus::NotSent;
        }
    } else {
        const SubmissionFields fields{plan.url, plan.token, plan.content, plan.locationX,
                                      plan.locationY};
        if (const auto gap = firstFieldGap(plan.messageType, fields)) {
            // The window's notice, then the option that fills the field from here.
            report.say(noticeText(gap->notice) +
                       (gap->focus == FocusTarget::LocationX ? " (--x, --y)" : " (--content)"));
            return ExitStatus::NotSent;
        }
    }
    net::HttpClient client;
    applySubmissionRequestValues(client.request());
    if (const auto refused = setUpClient(plan, client, report)) {
        report.say(*refused);
        return ExitStatus::NotSent;
    }
    // A replay of one push keeps the platform's clock, so a stalled delivery cannot hold
    // the next ones for the window's 30 seconds.
    const auto limits = limitsFor(plan, plan.sameMessageEachTime);
    PushValueGenerator values;
    const ComposerFields composerFields{plan.toUserName, plan.fromUserName, plan.content,
                                        plan.locationX, plan.locationY};
    std::string body;
    std::vector<microseconds> latencies;
    auto status = ExitStatus::Replied;
    for (int i = 0; i < plan.sends; ++i) {
        if (givenBody) {
            body = *givenBody;
        } else if (i == 0 || !plan.sameMessageEachTime) {
            body = composePushMessage(plan.messageType, composerFields, values);
        }
        // Each delivery is signed anew, as the platform signs every request it makes.
        const auto address =
            plan.sign ? platform::signedMessageAddress(
                            plan.url, platform::freshSignedQuery(plan.token), plan.fromUserName)
                      : submissionAddress(plan.url, plan.token);
        if (plan.showRequest) {
            report.request(client.previewPost(address, body));
        }
        const auto started = std::chrono::steady_clock::now();
        const auto outcome = client.post(address, body, limits);
        const auto latency =
            std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
        const bool findings = reportMessageOutcome(plan, outcome, latency, plan.sends > 1, report);
        status = worse(status, exitStatusFor(outcome, findings));
        if (plan.reportLatency) {
            latencies.push_back(latency);
            report.say(sendLatencyLine(i + 1, plan.sends, latency));
        }
    }
    if (plan.reportLatency) {
        report.latencies(latencies);
    }
    return status;
}

// The genuine handshake must be echoed; then the same with a wrong signature must not.
ExitStatus verifyUrl(const SendPlan& plan, const Report& report) {
    net::HttpClient client;
    if (const auto refused = setUpClient(plan, client, report)) {
        report.say(*refused);
        return ExitStatus::NotSent;
    }
    const auto shown = [&](const std::string& address) {
        if (plan.showRequest) {
            report.request(client.previewGet(address));
        }
    };
    const auto verification = platform::verifyUrl(client, plan.url, plan.token,
                                                  limitsFor(plan, plan.platform.enabled), shown);
    const auto& outcome = verification.genuine.delivery.outcome;
    switch (outcome.kind) {
    case net::OutcomeKind::OtherFailure:
        report.transportFailure(outcome);
        return ExitStatus::NotSent;
    case net::OutcomeKind::ProtocolFailure:
        report.reply(outcome.body, false);
        report.say(translated("SendRun", "verify: failed: status %1 with %2; a passing server "
                                         "answers 200 with echostr")(outcome.statusLine,
                                                                     quotedBody(outcome.body)));
        return ExitStatus::ServerErrorOrFindings;
    case net::OutcomeKind::Reply:
        break;
    }
    report.reply(decodeReplyForDisplay(outcome.body), false);
    if (verification.echo != platform::HandshakeVerdict::Echoed) {
        const bool paddedEcho = verification.echo == platform::HandshakeVerdict::PaddedEcho;
        report.say(translated("SendRun",
                              "verify: failed: status %1, expected exactly echostr \"%2\", got %3")(
            outcome.statusLine, verification.genuine.echostr,
            paddedEcho ? translated("SendRun", "echostr with white space around it")()
                       : quotedBody(outcome.body)));
        return ExitStatus::ServerErrorOrFindings;
    }
    report.say(translated("SendRun", "verify: the server echoed echostr")());

    const auto& forged = verification.forged->delivery.outcome;
    if (verification.forgedVerdict == platform::ForgeryVerdict::Accepted) {
        report.say(translated("SendRun", "verify: failed: the server accepts forged signatures: "
                                         "it echoed echostr to a handshake whose signature is "
                                         "wrong")());
        return ExitStatus::ServerErrorOrFindings;
    }
    report.say(translated("SendRun", "verify: passed: the server refused a handshake with a "
                                     "forged signature (%1)")(
        forged.kind == net::OutcomeKind::OtherFailure ? forged.reason : forged.statusLine));
    return ExitStatus::Replied;
}

} // namespace

ExitStatus runSend(const SendPlan& plan, const Streams& streams) {
    const Report report(streams);
    if (plan.platform.enabled && plan.platform.typeName == "list") {
        listPushTypes(streams.out);
        return ExitStatus::Replied;
    }
    if (plan.url.empty()) {
        report.say(translated("SendRun", "no server URL: pass --url, or save one in the vantrel "
                                         "window (config.ini beside vantrel-send)")());
        return ExitStatus::NotSent;
    }
    if (plan.mode == SendMode::Verify) {
        return verifyUrl(plan, report);
    }
    return plan.platform.enabled ? sendPlatformPushes(plan, report)
                                 : sendWindowMessages(plan, report);
}

} // namespace vantrel::cli
