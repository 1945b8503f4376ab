#include "cli/scenario/scenario_run.h"

#include "cli/common/command_line.h"
#include "cli/common/exchange_setup.h"
#include "cli/common/notice_text.h"
#include "cli/scenario/scenario_api.h"
#include "cli/scenario/scenario_api_expect.h"
#include "cli/scenario/scenario_expect.h"
#include "cli/scenario/scenario_variables.h"
#include "message/composer.h"
#include "message/message_type.h"
#include "message/notices.h"
#include "message/push_values.h"
#include "message/submission.h"
#include "message/system_text.h"
#include "net/http_client.h"
#include "platform/api/api_server.h"
#include "platform/delivery.h"
#include "platform/encryption_setup.h"
#include "platform/given_push.h"
#include "platform/outgoing_push.h"
#include "platform/push_catalogue.h"
#include "platform/push_draft.h"
#include "platform/reply_judgement.h"
#include "platform/user_text.h"
#include "platform/value_source.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <thread>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;

struct StepPush {
    platform::OutgoingPush push;
    platform::PushKind kind = platform::PushKind::Unknown;
    std::string follower; // whom the reply goes back to, and from which account
    std::string account;
    platform::PushEncryption encryption; // the step's own, or the scenario's
};

platform::PushEncryption encryptionOf(platform::EncryptionMode mode, const std::string& aesKey,
                                      const std::string& appId) {
    // The key and AppID were checked when the file was read.
    return platform::setUpEncryption(mode, aesKey, appId).encryption.value();
}

std::string transportText(const net::HttpOutcome& outcome) {
    return noticeText(notices::transportFailure(outcome.error)) +
           (outcome.reason.empty() ? "" : " (" + outcome.reason + ")");
}

// Every text of a step that may hold variables.
std::vector<const std::string*> textsOf(const Step& step) {
    std::vector<const std::string*> texts;
    for (const auto& [name, value] : step.fields) {
        texts.push_back(&value);
    }
    if (step.body) {
        texts.push_back(&*step.body);
    }
    const auto& expect = step.expect;
    if (expect.msgType) {
        texts.push_back(&*expect.msgType);
    }
    for (const auto& content : expect.content) {
        texts.push_back(&content.value);
    }
    if (expect.titles) {
        for (const auto& title : *expect.titles) {
            texts.push_back(&title);
        }
    }
    for (const auto& element : expect.elements) {
        for (const auto& value : element.values) {
            texts.push_back(&value);
        }
    }
    if (step.scan) {
        texts.push_back(&*step.scan);
    }
    if (expect.api) {
        for (const auto* call : {&expect.api->customSend, &expect.api->templateSend}) {
            if (*call) {
                texts.push_back(&(*call)->touser);
                if ((*call)->msgType) {
                    texts.push_back(&*(*call)->msgType);
                }
                if ((*call)->templateId) {
                    texts.push_back(&*(*call)->templateId);
                }
                for (const auto& content : (*call)->content) {
                    texts.push_back(&content.value);
                }
            }
        }
        if (const auto& menu = expect.api->menu) {
            if (menu->buttons) {
                for (const auto& name : *menu->buttons) {
                    texts.push_back(&name);
                }
            }
            for (const auto& key : menu->keys) {
                texts.push_back(&key);
            }
        }
    }
    return texts;
}

std::optional<std::string> missingVariable(const Step& step, const Variables& variables) {
    for (const auto* text : textsOf(step)) {
        for (const auto& name : variablesIn(*text).names) {
            if (!variables.contains(name)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

class Runner {
public:
    Runner(const Scenario& scenario, net::HttpClient& client, ScenarioApiLink* api)
        : scenario_(scenario), client_(client), api_(api) {
        encryption_ = encryptionOf(scenario.encryption, scenario.aesKey, scenario.appId);
        variables_["follower"] = scenario.follower;
        variables_["account"] = scenario.account;
    }

    StepResult run(const Step& step) {
        StepResult result;
        result.name = step.name;
        result.line = step.line;
        variables_["now"] = std::to_string(values_.nowSeconds());
        if (const auto missing = missingVariable(step, variables_)) {
            result.verdict = StepVerdict::Skipped;
            result.failures.push_back(translated("ScenarioRun",
                                                 "not run: it needs ${%1}, which an earlier "
                                                 "step did not capture")(*missing));
            return result;
        }
        const auto started = std::chrono::steady_clock::now();
        StepApiMark mark;
        if (api_ != nullptr) {
            api_->setFaults(step.apiFaults);
            mark.mark = api_->lastCallId();
        }
        if (step.scan) {
            mark.sent = std::chrono::steady_clock::now();
            mark.sentAtMs = QDateTime::currentMSecsSinceEpoch();
            result.verdict = scan(step, mark, result);
            finishWithApi(step, mark, result);
            result.time = std::chrono::duration_cast<microseconds>(
                std::chrono::steady_clock::now() - started);
            return result;
        }
        const auto outgoing = compose(step);
        if (api_ != nullptr && step.closeWindow) {
            api_->closeWindow(outgoing.follower);
        } else if (api_ != nullptr) {
            // The platform notes the follower's act before it delivers the push, so a server
            // that answers at once through the API finds the 48-hour window open.
            api_->notePush(outgoing.push.plainXml);
        }
        mark.sent = std::chrono::steady_clock::now();
        mark.sentAtMs = QDateTime::currentMSecsSinceEpoch();
        result.verdict = deliverAndJudge(step, outgoing, result);
        finishWithApi(step, mark, result);
        if (result.verdict != StepVerdict::Passed) {
            const auto preview = client_.previewPost(outgoing.push.address, outgoing.push.body);
            result.request =
                preview.bytes.empty()
                    ? translated("ScenarioRun",
                                 "the client will not send this request: %1")(preview.reason)
                    : preview.bytes;
            if (outgoing.encryption.mode != platform::EncryptionMode::Plain) {
                result.plainPush = outgoing.push.plainXml;
            }
        }
        result.time =
            std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
        return result;
    }

private:
    // The step's expectations on the server's calls, its faults lifted and its calls kept.
    void finishWithApi(const Step& step, const StepApiMark& mark, StepResult& result) {
        if (api_ == nullptr) {
            return;
        }
        if (step.expect.api && result.verdict != StepVerdict::Error) {
            for (auto& failure : awaitApiExpectations(*step.expect.api, *api_, mark, variables_)) {
                result.failures.push_back(std::move(failure));
            }
            if (!result.failures.empty() && result.verdict == StepVerdict::Passed) {
                result.verdict = StepVerdict::Failed;
            }
        }
        api_->setFaults({});
        for (const auto& call : api_->callsAfter(mark.mark)) {
            result.apiCalls.push_back(apiCallLine(call, mark.sentAtMs));
        }
    }

    // The ticket of the QR code the server created last, or nothing.
    std::optional<std::string> latestTicket() {
        std::optional<std::string> ticket;
        std::int64_t after = 0;
        for (auto calls = api_->callsAfter(after); !calls.empty();
             calls = api_->callsAfter(after)) {
            for (const auto& call : calls) {
                after = call.id;
                if (call.path == "/cgi-bin/qrcode/create" && call.errcode == 0) {
                    ticket = QJsonDocument::fromJson(QByteArray::fromStdString(call.reply))
                                 .object()
                                 .value(QLatin1String("ticket"))
                                 .toString()
                                 .toStdString();
                }
            }
        }
        return ticket;
    }

    // A follower scans a QR code: the API sends its own push, and only its status is known.
    StepVerdict scan(const Step& step, const StepApiMark& mark, StepResult& result) {
        auto ticket = expandVariables(*step.scan, variables_);
        if (ticket == "latest") {
            const auto latest = latestTicket();
            if (!latest) {
                result.failures.push_back(
                    translated("ScenarioRun", "scan: latest: the server has created no QR code")());
                return StepVerdict::Failed;
            }
            ticket = *latest;
        }
        if (const auto refused = api_->scan(ticket, scenario_.follower); !refused.empty()) {
            result.failures.push_back(translated("ScenarioRun", "scan: %1")(refused));
            return StepVerdict::Failed;
        }
        api_->drainPushes();
        for (const auto& call : api_->callsAfter(mark.mark)) {
            if (call.method != "PUSH") {
                continue;
            }
            if (call.status != step.expect.status) {
                result.failures.push_back(
                    translated("ScenarioRun", "the %1 push: status expected %2, got %3 %4")(
                        call.path, step.expect.status, call.status, call.reply));
                return StepVerdict::Failed;
            }
            return StepVerdict::Passed;
        }
        result.failures.push_back(
            translated("ScenarioRun", "scan: the API sent no push to the server")());
        return StepVerdict::Failed;
    }

    StepPush compose(const Step& step) {
        StepPush outgoing;
        if (scenario_.traffic == Traffic::Window) {
            const int type = messageTypeNamed(QString::fromStdString(step.push));
            outgoing.kind = platform::pushKindOfWindowMessage(type);
            // The window's fields are in the system code page; the file is UTF-8.
            ComposerFields fields{
                systemFromUtf8(scenario_.account), systemFromUtf8(scenario_.follower), {}, {}, {}};
            for (const auto& [name, value] : step.fields) {
                auto& place = name == "content" ? fields.content
                              : name == "x"     ? fields.locationX
                                                : fields.locationY;
                place = systemFromUtf8(expandVariables(value, variables_));
            }
            outgoing.push.body = step.body ? expandVariables(*step.body, variables_)
                                           : composePushMessage(type, fields, windowValues_);
            outgoing.push.plainXml = outgoing.push.body;
            outgoing.push.address = submissionAddress(scenario_.url, scenario_.token);
            outgoing.follower = scenario_.follower;
            outgoing.account = scenario_.account;
            return outgoing;
        }
        const auto& type = *platform::findPushType(step.push);
        outgoing.kind = platform::pushKindOf(type.msgType);
        platform::ComposedPush composed;
        if (step.body) {
            auto given =
                platform::readGivenPush(expandVariables(*step.body, variables_), scenario_.account,
                                        scenario_.follower, values_.nowSeconds());
            composed = std::move(given.composed);
            outgoing.kind = given.kind;
        } else {
            platform::PushDraft draft(type);
            // Names were checked when the file was read; values are any text.
            (void)draft.set("ToUserName", scenario_.account);
            (void)draft.set("FromUserName", scenario_.follower);
            for (const auto& [name, value] : step.fields) {
                (void)draft.set(name, expandVariables(value, variables_));
            }
            // The platform's advice is to tell events apart by FromUserName and CreateTime:
            // two of one follower's pushes in the same second would look like a retry. A
            // time the step sets itself is left as it is.
            const auto& createTime = *platform::findElement(type, "CreateTime");
            const auto& follower = draft.valueOf(*platform::findElement(type, "FromUserName"));
            auto& last = lastCreateTime_[follower.value_or(scenario_.follower)];
            std::optional<std::int64_t> seconds;
            if (!draft.valueOf(createTime)) {
                seconds = std::max(values_.nowSeconds(), last + 1);
                (void)draft.set("CreateTime", std::to_string(*seconds));
            }
            composed = draft.compose(values_);
            if (seconds) {
                composed.seconds = *seconds;
                last = *seconds;
            }
        }
        outgoing.follower = composed.fromUserName;
        outgoing.account = composed.toUserName;
        outgoing.encryption = step.encryption
                                  ? encryptionOf(step.encryption->mode, step.encryption->aesKey,
                                                 step.encryption->appId)
                                  : encryption_;
        outgoing.push = platform::prepareComposedPush(composed, scenario_.url, scenario_.token,
                                                      outgoing.encryption, values_);
        return outgoing;
    }

    StepVerdict deliverAndJudge(const Step& step, const StepPush& outgoing, StepResult& result) {
        net::ExchangeLimits limits;
        limits.reply = step.expect.within;
        std::vector<std::optional<SeenReply>> deliveries;
        for (int number = 1; number <= step.deliveries; ++number) {
            if (number > 1 && step.retrySpacing.count() > 0) {
                std::this_thread::sleep_for(step.retrySpacing);
            }
            // The same push each time: same MsgId, CreateTime and signed query.
            auto delivered = platform::deliverPush(client_, outgoing.push, limits, 1).back();
            auto& outcome = delivered.outcome;
            if (outcome.kind == net::OutcomeKind::OtherFailure) {
                const auto where =
                    step.deliveries > 1
                        ? translated("ScenarioRun", "delivery %1 of %2: ")(number, step.deliveries)
                        : std::string();
                // A server nobody can reach: the scenario cannot go on, whatever the steps expect.
                if (net::neverReachedServer(outcome.error)) {
                    result.failures.push_back(where + transportText(outcome));
                    return StepVerdict::Error;
                }
                if (outcome.error != net::TransportError::Timeout) {
                    result.failures.push_back(where + transportText(outcome));
                } else if (step.deliveries > 1) {
                    // What the platform delivers again for; the step needs one answer.
                    result.notes.push_back(translated("ScenarioRun", "%1no reply within %2 ms")(
                        where, step.expect.within.count()));
                }
                deliveries.emplace_back();
                continue;
            }
            auto reading = platform::readReply(outcome.body, outgoing.encryption, scenario_.token);
            deliveries.push_back(
                SeenReply{std::move(outcome), delivered.latency, std::move(reading)});
        }
        const auto first = std::find_if(deliveries.begin(), deliveries.end(),
                                        [](const auto& seen) { return seen.has_value(); });
        if (first == deliveries.end()) {
            result.failures.push_back(
                step.deliveries > 1
                    ? translated("ScenarioRun",
                                 "no reply within %1 ms to any of the %2 deliveries: the "
                                 "platform drops the connection, and the follower "
                                 "sees nothing")(step.expect.within.count(), step.deliveries)
                    : translated("ScenarioRun",
                                 "no reply within %1 ms: the platform drops the connection, "
                                 "and the follower sees nothing")(step.expect.within.count()));
            return StepVerdict::Failed;
        }
        const auto& seen = **first;
        result.reply = seen.reading.xml;
        const PushFacts facts{outgoing.follower, outgoing.account, outgoing.kind};
        for (auto& failure :
             judgeReply(step.expect, seen, facts, variables_, scenario_.strict, result.notes)) {
            result.failures.push_back(std::move(failure));
        }
        for (auto& failure : judgeDedupe(step.dedupe, deliveries)) {
            result.failures.push_back(std::move(failure));
        }
        if (seen.outcome.statusCode == step.expect.status) {
            for (auto& failure : captureValues(step.captures, seen, variables_)) {
                result.failures.push_back(std::move(failure));
            }
        }
        return result.failures.empty() ? StepVerdict::Passed : StepVerdict::Failed;
    }

    const Scenario& scenario_;
    net::HttpClient& client_;
    ScenarioApiLink* api_;
    platform::ValueSource values_;
    PushValueGenerator windowValues_;
    platform::PushEncryption encryption_;
    std::map<std::string, std::int64_t> lastCreateTime_; // by follower
    Variables variables_;
};

} // namespace

ScenarioResult runScenario(const Scenario& scenario, const Report& report,
                           const std::function<void(const StepResult&)>& stepDone) {
    ScenarioResult result;
    result.name = scenario.name;
    result.file = scenario.file;
    result.started = QDateTime::currentDateTimeUtc()
                         .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                         .toStdString();
    const auto started = std::chrono::steady_clock::now();

    net::HttpClient client;
    SendPlan plan;
    plan.caFile = scenario.caFile;
    plan.insecure = scenario.insecure;
    plan.platform.enabled = scenario.traffic == Traffic::Platform;
    if (!plan.platform.enabled) {
        applySubmissionRequestValues(client.request());
    }
    (void)setUpClient(plan, client, report); // no header edits, nothing to refuse

    std::unique_ptr<ScenarioApiLink> api;
    std::string apiRefused;
    if (scenario.api) {
        platform::api::DeveloperServer server;
        server.url = scenario.url;
        server.token = scenario.token;
        server.encryption = encryptionOf(scenario.encryption, scenario.aesKey, scenario.appId);
        server.accountId = scenario.account;
        server.tls.caFile = scenario.caFile;
        server.tls.insecure = scenario.insecure;
        api = ScenarioApiLink::open(*scenario.api, server, apiRefused);
        if (api && !api->baseUrl().empty()) {
            report.say(
                platform::api::isLoopback(scenario.api->host)
                    ? translated("ScenarioRun", "the platform's API for %1 at %2, on "
                                                "loopback only")(scenario.name, api->baseUrl())
                    : translated("ScenarioRun",
                                 "the platform's API for %1 at %2, "
                                 "reachable from other machines")(scenario.name, api->baseUrl()));
        }
    }

    Runner runner(scenario, client, api.get());
    bool stopped = false;
    if (scenario.api && !api) {
        // Every step expects the API, or its pushes open a window nobody keeps.
        StepResult done;
        done.name = scenario.steps.front().name;
        done.line = scenario.steps.front().line;
        done.verdict = StepVerdict::Error;
        done.failures.push_back(apiRefused);
        if (stepDone) {
            stepDone(done);
        }
        result.steps.push_back(std::move(done));
        for (auto step = scenario.steps.begin() + 1; step != scenario.steps.end(); ++step) {
            StepResult skipped;
            skipped.name = step->name;
            skipped.line = step->line;
            skipped.verdict = StepVerdict::Skipped;
            skipped.failures.push_back(
                translated("ScenarioRun", "not run: the local API could not start")());
            if (stepDone) {
                stepDone(skipped);
            }
            result.steps.push_back(std::move(skipped));
        }
        result.time =
            std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
        return result;
    }
    for (const auto& step : scenario.steps) {
        StepResult done;
        if (stopped) {
            done.name = step.name;
            done.line = step.line;
            done.verdict = StepVerdict::Skipped;
            done.failures.push_back(
                translated("ScenarioRun", "not run: the server could not be reached")());
        } else {
            done = runner.run(step);
            stopped = done.verdict == StepVerdict::Error;
        }
        if (stepDone) {
            stepDone(done);
        }
        result.steps.push_back(std::move(done));
    }
    result.time =
        std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - started);
    return result;
}

} // namespace vantrel::cli
