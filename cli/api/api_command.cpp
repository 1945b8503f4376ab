#include "cli/api/api_command.h"

#include "cli/api/stop_signal.h"
#include "platform/user_text.h"

#include <ctime>
#include <iomanip>
#include <mutex>
#include <sstream>

namespace vantrel::cli::api {

std::string callLine(const platform::api::CallRecord& call) {
    const auto seconds = static_cast<std::time_t>(call.atMs / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::ostringstream line;
    line << std::put_time(&local, "%H:%M:%S") << '.' << std::setw(3) << std::setfill('0')
         << call.atMs % 1000 << ' ' << call.method << ' ' << call.path;
    if (!call.query.empty()) {
        line << '?' << call.query;
    }
    if (call.method == "PUSH") {
        line << " -> " << call.status << ' ' << call.reply;
    } else {
        line << " -> " << call.errcode;
    }
    if (!call.note.empty()) {
        line << " (" << call.note << ')';
    }
    return line.str();
}

int runApi(const ApiRun& run, std::ostream& out, std::ostream& err) {
    namespace api = platform::api;
    std::string failure;
    auto state = api::ApiState::open(run.statePath, failure);
    if (!state) {
        err << "vantrel-api: "
            << translated("ApiCommand", "cannot open the state file %1: %2")(run.statePath, failure)
            << std::endl;
        return 2;
    }
    prepareStopSignals();
    api::ApiService service(std::move(state), run.settings);
    for (const auto& openid : run.followers) {
        if (!service.follower(openid)) {
            service.putFollower({openid, {}, {}, true, service.nowMs() / 1000, {}, 0});
        }
    }
    for (const auto& rule : run.faults) {
        service.faults().add(rule);
    }
    service.setDeveloperServer(run.developer);
    std::mutex errLock;
    if (!run.quiet) {
        service.setCallObserver([&](const api::CallRecord& call) {
            std::lock_guard lock(errLock);
            err << callLine(call) << std::endl;
        });
    }
    api::ApiServer server(service);
    server.setFailureLog([&](const std::string& what) {
        std::lock_guard lock(errLock);
        err << "vantrel-api: " << what << std::endl;
    });
    if (auto refused = server.start(run.server); !refused.empty()) {
        err << "vantrel-api: " << translated("ApiCommand", "cannot serve: %1")(refused)
            << std::endl;
        return 2;
    }
    {
        std::lock_guard lock(errLock);
        out << server.baseUrl() << std::endl;
        err << "vantrel-api: "
            << (api::isLoopback(run.server.host)
                    ? translated("ApiCommand",
                                 "serving the platform's API at %1, on loopback only; "
                                 "state in %2")(server.baseUrl(), run.statePath)
                    : translated("ApiCommand",
                                 "serving the platform's API at %1, reachable from other "
                                 "machines; state in %2")(server.baseUrl(), run.statePath))
            << std::endl;
    }
    waitForStop(run.duration);
    server.stop();
    service.drainPushes();
    return 0;
}

} // namespace vantrel::cli::api
