#include "cli/send/platform_run.h"

#include "cli/common/exchange_setup.h"
#include "cli/common/latency.h"
#include "cli/common/notice_text.h"
#include "message/notices.h"
#include "message/reply_decoding.h"
#include "message/system_text.h"
#include "net/http_client.h"
#include "net/reply_reader.h"
#include "platform/api/api_state.h"
#include "platform/delivery.h"
#include "platform/encryption_setup.h"
#include "platform/given_push.h"
#include "platform/outgoing_push.h"
#include "platform/probe_forgery.h"
#include "platform/push_catalogue.h"
#include "platform/push_draft.h"
#include "platform/reply_judgement.h"
#include "platform/user_text.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <vector>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;

// The friendly options' places, first match wins: --content is the keyword of a text,
// the key of a menu event, the address of a picture, as in the window.
constexpr std::string_view kContentOptions[] = {"content", "event-key", "pic-url"};

std::optional<std::string> fillDraft(const SendPlan& plan, platform::PushDraft& draft) {
    const auto set = [&draft](std::string_view name, const std::string& value,
                              std::string_view option) -> std::optional<std::string> {
        // The platform's pushes are UTF-8; the command line gives the system code page.
        if (auto refused = draft.set(name, utf8FromSystem(value))) {
            return std::string(option) + ": " + *refused;
        }
        return std::nullopt;
    };
    if (auto refused = set("ToUserName", plan.toUserName, "--to")) {
        return refused;
    }
    if (auto refused = set("FromUserName", plan.fromUserName, "--from")) {
        return refused;
    }
    if (!plan.content.empty()) {
        const auto& type = draft.type();
        const auto* place = std::find_if(
            std::begin(kContentOptions), std::end(kContentOptions),
            [&type](std::string_view option) { return findElement(type, option) != nullptr; });
        if (place == std::end(kContentOptions)) {
            return translated("PlatformRun",
                              "--content has no place in a %1 push: set its "
                              "elements with --field (--type list shows them)")(type.id);
        }
        if (auto refused = set(*place, plan.content, "--content")) {
            return refused;
        }
    }
    for (const auto& [option, value] : {std::pair{"x", &plan.locationX}, {"y", &plan.locationY}}) {
        if (!value->empty()) {
            if (auto refused = set(option, *value, std::string("--") + option)) {
                return refused;
            }
        }
    }
    for (const auto& [name, value] : plan.platform.fields) {
        if (auto refused = set(name, value, "--field " + name)) {
            return refused;
        }
    }
    return std::nullopt;
}

std::optional<std::string> encryptionFor(const SendPlan& plan,
                                         platform::PushEncryption& encryption) {
    auto setup = platform::setUpEncryption(plan.platform.encryption, plan.platform.aesKey,
                                           plan.platform.appId);
    switch (setup.problem) {
    case platform::EncryptionProblem::BadKey:
        return "--aes-key: " + setup.keyError;
    case platform::EncryptionProblem::NoAppId:
        return translated("PlatformRun", "--appid: the account's AppID is sealed into every "
                                         "encrypted text; it cannot be empty")();
    case platform::EncryptionProblem::None:
        break;
    }
    encryption = std::move(*setup.encryption);
    return std::nullopt;
}

// The platform's clock, each delivery after the first said on stderr.
platform::Delivery deliver(const SendPlan& plan, net::HttpClient& client,
                           const platform::OutgoingPush& push, const Report& report) {
    const int deliveries = plan.platform.retryLikePlatform ? platform::kPlatformDeliveries : 1;
    const auto limits = limitsFor(plan, plan.platform.retryLikePlatform);
    if (plan.showRequest) {
        if (plan.platform.encryption != platform::EncryptionMode::Plain) {
            report.pushBeforeEncryption(push.plainXml);
        }
        report.request(client.previewPost(push.address, push.body));
    }
    const auto told = [&](int number, const platform::Delivery& delivery) {
        if (delivery.outcome.error != net::TransportError::Timeout) {
            if (number > 1) {
                report.say(translated("PlatformRun", "delivery %1 of %2: answered in %3")(
                    number, deliveries, milliseconds(delivery.latency)));
            }
        } else if (deliveries > 1) {
            report.say(number < deliveries
                           ? translated("PlatformRun",
                                        "delivery %1 of %2: no reply within %3; the platform "
                                        "drops it and delivers the same push again")(
                                 number, deliveries, net::describeLimit(limits.reply))
                           : translated("PlatformRun",
                                        "delivery %1 of %2: no reply within %3; the platform "
                                        "gives up, the follower sees nothing")(
                                 number, deliveries, net::describeLimit(limits.reply)));
        }
    };
    return platform::deliverPush(client, push, limits, deliveries, told).back();
}

// Shows the reply (decrypted when it was encrypted) and says what the platform would make
// of it; returns whether anything was found.
bool reportReply(const SendPlan& plan, platform::PushKind kind,
                 const platform::ComposedPush& composed, const platform::PushEncryption& encryption,
                 const platform::Delivery& delivered, bool separate, const Report& report) {
    const auto& outcome = delivered.outcome;
    if (report.failure(outcome, separate)) {
        if (platform::keyMayBeWrong(outcome, encryption.mode)) {
            report.say(translated("PlatformRun",
                                  "a 500 in an encrypted mode: the server most likely could not "
                                  "decrypt the push; check that --aes-key and --appid are the "
                                  "server's own")());
        }
        return false;
    }
    const auto judgement = platform::judgeReply(delivered, encryption, plan.token,
                                                {composed.fromUserName, composed.toUserName, kind});
    const auto& reading = judgement.reading;
    if (reading.decrypted) {
        report.say(translated("PlatformRun",
                              "reply decrypted and verified: MsgSignature, padding and AppID")());
    }
    if (reading.finding) {
        report.say(translated("PlatformRun", "finding: %1")(*reading.finding));
    }
    const bool findings = reading.finding.has_value();
    const auto& judged = reading.xml;
    const auto shown = decodeReplyForDisplay(judged);
    report.reply(shown, separate);
    if (shown.empty()) {
        report.say(noticeText(notices::kEmptyReply));
    }
    if (!plan.check || !judgement.check) {
        return findings; // a failed envelope is no reply to check
    }
    return report.checkResult(*judgement.check, plan.strict) || findings;
}

// The same push with a wrong signature: a server that answers it as it answered the
// genuine one checks no signature.
platform::ForgeryVerdict probeForgery(const SendPlan& plan, net::HttpClient& client,
                                      const platform::OutgoingPush& push,
                                      const net::HttpOutcome& genuine, const Report& report) {
    const auto shown = [&](const std::string& address) {
        if (plan.showRequest) {
            report.request(client.previewPost(address, push.body));
        }
    };
    const auto probe = platform::probeForgery(client, push, genuine, limitsFor(plan, true), shown);
    const auto& forged = probe.forged.outcome;
    const auto verdict = probe.verdict;
    const std::string answer =
        forged.kind == net::OutcomeKind::OtherFailure
            ? forged.reason
            : translated("PlatformRun", "%1 with %2")(forged.statusLine, quotedBody(forged.body));
    switch (verdict) {
    case platform::ForgeryVerdict::Accepted:
        report.say(translated("PlatformRun", "probe-forgery: finding: the server accepts forged "
                                             "signatures: a push whose signature is wrong got "
                                             "%1")(answer));
        break;
    case platform::ForgeryVerdict::Refused:
        report.say(translated("PlatformRun", "probe-forgery: the server refused the push with a "
                                             "forged signature (%1)")(answer));
        break;
    case platform::ForgeryVerdict::Inconclusive:
        report.say(translated("PlatformRun", "probe-forgery: inconclusive (exit status 3): the "
                                             "server answers the genuine and the forged push "
                                             "alike with nothing; a push type it replies to "
                                             "tells them apart")());
        break;
    }
    return verdict;
}

} // namespace

std::optional<PlatformPushSource> platformPushSource(const SendPlan& plan, const Report& report) {
    // A body of one's own names its own follower and account.
    if (!plan.bodyFile && (plan.fromUserName.empty() || plan.toUserName.empty())) {
        report.say(plan.fromUserName.empty()
                       ? translated("PlatformRun",
                                    "platform mode needs the follower's OpenID (--from): the "
                                    "platform never sends a push without it")()
                       : translated("PlatformRun",
                                    "platform mode needs the account's ID (--to): the platform "
                                    "never sends a push without it")());
        return std::nullopt;
    }
    const auto* type = platform::findPushType(plan.platform.typeName);
    if (type == nullptr) {
        report.say(translated("PlatformRun", "unknown push type \"%1\": vantrel-send --platform "
                                             "--type list shows them all")(plan.platform.typeName));
        return std::nullopt;
    }
    PlatformPushSource source{type, platform::PushDraft(*type), {}, {}};
    if (auto refused = fillDraft(plan, source.draft)) {
        report.say(*refused);
        return std::nullopt;
    }
    if (auto refused = encryptionFor(plan, source.encryption)) {
        report.say(*refused);
        return std::nullopt;
    }
    if (plan.bodyFile) {
        std::string error;
        source.givenBody = readGivenBody(*plan.bodyFile, error);
        if (!source.givenBody) {
            report.say(error);
            return std::nullopt;
        }
    }
    return source;
}

ExitStatus sendPlatformPushes(const SendPlan& plan, const Report& report) {
    auto source = platformPushSource(plan, report);
    if (!source) {
        return ExitStatus::NotSent;
    }
    const auto* type = source->type;
    const auto& draft = source->draft;
    const auto& encryption = source->encryption;
    const auto& givenBody = source->givenBody;
    net::HttpClient client;
    if (const auto refused = setUpClient(plan, client, report)) {
        report.say(*refused);
        return ExitStatus::NotSent;
    }

    platform::ValueSource values;
    platform::ComposedPush composed;
    platform::OutgoingPush push;
    auto kind = platform::pushKindOf(type->msgType);
    std::vector<microseconds> latencies;
    auto status = ExitStatus::Replied;
    for (int i = 0; i < plan.sends; ++i) {
        if (i == 0 || !plan.sameMessageEachTime) {
            if (givenBody) {
                auto given =
                    platform::readGivenPush(*givenBody, utf8FromSystem(plan.toUserName),
                                            utf8FromSystem(plan.fromUserName), values.nowSeconds());
                composed = std::move(given.composed);
                kind = given.kind;
            } else {
                composed = draft.compose(values);
            }
            push =
                platform::prepareComposedPush(composed, plan.url, plan.token, encryption, values);
        }
        const auto delivered = deliver(plan, client, push, report);
        if (!plan.apiStateFile.empty()) {
            if (const auto failed = platform::api::notePushInStateFile(plan.apiStateFile, composed);
                !failed.empty()) {
                report.say(
                    translated("PlatformRun", "--api-state %1: %2")(plan.apiStateFile, failed));
            }
        }
        bool findings =
            reportReply(plan, kind, composed, encryption, delivered, plan.sends > 1, report);
        if (plan.platform.probeForgery &&
            delivered.outcome.kind != net::OutcomeKind::OtherFailure) {
            const auto verdict = probeForgery(plan, client, push, delivered.outcome, report);
            findings = verdict == platform::ForgeryVerdict::Accepted || findings;
            if (verdict == platform::ForgeryVerdict::Inconclusive) {
                status = worse(status, ExitStatus::Inconclusive);
            }
        }
        status = worse(status, exitStatusFor(delivered.outcome, findings));
        if (plan.reportLatency) {
            latencies.push_back(delivered.latency);
            report.say(sendLatencyLine(i + 1, plan.sends, delivered.latency));
        }
    }
    if (plan.reportLatency) {
        report.latencies(latencies);
    }
    return status;
}

void listPushTypes(std::ostream& out) {
    std::optional<platform::PushGroup> group;
    for (const auto& type : platform::pushCatalogue()) {
        if (group != type.group) {
            group = type.group;
            out << systemFromUtf8(platform::groupTitle(type.group)) << '\n';
        }
        out << "  " << type.id << "  " << systemFromUtf8(type.title) << '\n';
        for (const auto& element : type.elements) {
            out << "      " << element.path;
            if (!element.option.empty()) {
                out << " (" << element.option << ")";
            }
            // The table's addresses are placeholders: a push goes from the follower --from
            // names to the account --to names, and without them nothing is sent.
            if (element.path == "ToUserName" || element.path == "FromUserName") {
                out << systemFromUtf8(
                    translated("PlatformRun", " [required: --%1 or config.ini]")(element.option));
            } else if (!element.defaultValue.empty()) {
                out << " = " << systemFromUtf8(element.defaultValue);
            }
            if (element.optional) {
                out << systemFromUtf8(translated("PlatformRun", " [optional]")());
            }
            out << '\n';
        }
    }
}

} // namespace vantrel::cli
