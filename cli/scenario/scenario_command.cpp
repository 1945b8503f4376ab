#include "cli/scenario/scenario_command.h"

#include "cli/common/secret_file.h"
#include "cli/scenario/scenario_file.h"
#include "cli/scenario/scenario_output.h"
#include "cli/scenario/scenario_run.h"

#include <QDateTime>

#include <variant>

namespace vantrel::cli {

namespace {

ExitStatus statusOf(const ScenarioResult& result) {
    if (result.fileError) {
        return ExitStatus::NotSent;
    }
    auto status = ExitStatus::Replied;
    for (const auto& step : result.steps) {
        if (step.verdict == StepVerdict::Error) {
            status = worse(status, ExitStatus::NotSent);
        } else if (step.verdict != StepVerdict::Passed) {
            status = worse(status, ExitStatus::ServerErrorOrFindings);
        }
    }
    return status;
}

} // namespace

ExitStatus runScenarios(const SendPlan& plan, const Streams& streams) {
    const Report report(streams);
    const ScenarioOverrides overrides{plan.url,
                                      plan.token,
                                      plan.fromUserName,
                                      plan.toUserName,
                                      plan.caFile,
                                      plan.insecure,
                                      plan.platform.aesKey,
                                      plan.platform.appId,
                                      qEnvironmentVariable(kAppSecretVariable).toStdString()};
    std::vector<ScenarioResult> results;
    auto status = ExitStatus::Replied;
    for (const auto& file : plan.scenarioFiles) {
        auto loaded = loadScenario(file, overrides);
        if (const auto* error = std::get_if<ScenarioError>(&loaded)) {
            report.say(error->text());
            ScenarioResult result;
            result.started = QDateTime::currentDateTimeUtc()
                                 .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                                 .toStdString();
            result.name = file;
            result.file = file;
            result.fileError = *error;
            results.push_back(std::move(result));
            status = ExitStatus::NotSent;
            continue;
        }
        auto& scenario = std::get<Scenario>(loaded);
        scenario.strict = plan.strict;
        printScenarioStart(scenario, streams.out);
        auto result = runScenario(
            scenario, report, [&streams](const StepResult& step) { printStep(step, streams.out); });
        printScenarioEnd(result, streams.out);
        status = worse(status, statusOf(result));
        results.push_back(std::move(result));
    }
    if (!plan.junitFile.empty()) {
        if (const auto refused = writeJUnit(results, plan.junitFile)) {
            report.say(*refused);
            return ExitStatus::NotSent;
        }
    }
    return status;
}

} // namespace vantrel::cli
