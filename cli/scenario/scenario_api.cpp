#include "cli/scenario/scenario_api.h"

#include "platform/api/api_server.h"
#include "platform/api/api_service.h"
#include "platform/reply_elements.h"
#include "platform/user_text.h"

#include <QDateTime>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vantrel::cli {

namespace {

namespace api = platform::api;

struct PushOrigin {
    std::string openid;
    std::string msgType;
    std::string event;
};

PushOrigin factsOf(const std::string& pushXml) {
    const auto elements = platform::readReplyElements(pushXml);
    const auto text = [&](std::string_view name) {
        const auto* element = elements.first(name);
        return element ? element->text : std::string{};
    };
    return {text("FromUserName"), text("MsgType"), text("Event")};
}

class InProcessApi final : public ScenarioApiLink {
public:
    explicit InProcessApi(std::unique_ptr<api::ApiState> state, api::ApiSettings settings)
        : service_(std::move(state), std::move(settings)), server_(service_) {
        service_.setCallObserver([this](const api::CallRecord& call) {
            {
                std::lock_guard lock(mutex_);
                newest_ = std::max(newest_, call.id);
            }
            called_.notify_all();
        });
    }

    ~InProcessApi() override {
        server_.stop();
        service_.drainPushes();
        service_.setCallObserver({});
    }

    std::string start(const ScenarioApi& given, const api::DeveloperServer& developer) {
        service_.setDeveloperServer(developer);
        api::ApiServerOptions options;
        options.host = given.host;
        options.port = given.port;
        return server_.start(options);
    }

    std::string baseUrl() const override { return server_.baseUrl(); }

    void notePush(const std::string& pushXml) override {
        const auto facts = factsOf(pushXml);
        service_.notePush(facts.openid, facts.msgType, facts.event);
    }

    std::vector<api::CallRecord> callsAfter(std::int64_t afterId) override {
        return service_.calls(afterId);
    }

    void waitForCall(std::int64_t afterId, std::chrono::steady_clock::time_point until) override {
        std::unique_lock lock(mutex_);
        called_.wait_until(lock, until, [&] { return newest_ > afterId; });
    }

    std::optional<std::string> menu() override { return service_.menu(); }

    void setFaults(const std::vector<api::FaultRule>& rules) override {
        service_.faults().clear();
        for (const auto& rule : rules) {
            service_.faults().add(rule);
        }
    }

    std::string scan(const std::string& ticket, const std::string& openid) override {
        return service_.scanQrCode(ticket, openid);
    }

    void drainPushes() override { service_.drainPushes(); }

    void closeWindow(const std::string& openid) override {
        constexpr std::int64_t kLongAgo = 49 * 60 * 60; // past the platform's 48 hours
        auto follower = service_.follower(openid).value_or(platform::api::Follower{
            openid, {}, {}, true, service_.nowMs() / 1000 - kLongAgo, {}, 0});
        follower.lastInteraction = service_.nowMs() / 1000 - kLongAgo;
        follower.sentSinceInteraction = 0;
        service_.putFollower(follower);
    }

private:
    // Before the service, whose threads may still report a call while it is destroyed.
    std::mutex mutex_;
    std::condition_variable called_;
    std::int64_t newest_ = 0;
    api::ApiService service_;
    api::ApiServer server_;
};

// A vantrel-api in another process: its state file is the one thing both see.
class AttachedApi final : public ScenarioApiLink {
public:
    AttachedApi(std::string path, std::unique_ptr<api::ApiState> state)
        : path_(std::move(path)), state_(std::move(state)) {}

    std::string baseUrl() const override { return {}; }

    void notePush(const std::string& pushXml) override {
        const auto facts = factsOf(pushXml);
        // A file the run could not write leaves the window closed; the server's 45015 in
        // the step's calls then says so.
        (void)api::notePushInStateFile(path_, facts.openid, facts.msgType, facts.event,
                                       QDateTime::currentSecsSinceEpoch());
    }

    std::vector<api::CallRecord> callsAfter(std::int64_t afterId) override {
        try {
            return state_->calls(afterId, 1000);
        } catch (const std::exception&) {
            return {}; // busy with the server's write: the next look sees it
        }
    }

    void waitForCall(std::int64_t afterId, std::chrono::steady_clock::time_point until) override {
        // Another process writes the file: nothing to be woken by, so it is looked at again.
        constexpr auto kLookEvery = std::chrono::milliseconds(50);
        while (true) {
            try {
                if (!state_->calls(afterId, 1).empty()) {
                    return;
                }
            } catch (const std::exception&) {
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                return;
            }
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(kLookEvery, until - now));
        }
    }

    std::optional<std::string> menu() override {
        try {
            return state_->menu();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    void setFaults(const std::vector<api::FaultRule>&) override {}
    std::string scan(const std::string&, const std::string&) override {
        return "a running vantrel-api scans nothing for the scenario";
    }
    void drainPushes() override {}
    void closeWindow(const std::string&) override {}

private:
    std::string path_;
    std::unique_ptr<api::ApiState> state_;
};

} // namespace

std::unique_ptr<ScenarioApiLink> ScenarioApiLink::open(const ScenarioApi& given,
                                                       const api::DeveloperServer& server,
                                                       std::string& error) {
    const auto& path = given.attachedState.empty() ? given.state : given.attachedState;
    auto state = api::ApiState::open(path, error);
    if (!state) {
        error = translated("ScenarioApi", "api: cannot open the state file %1: %2")(path, error);
        return nullptr;
    }
    std::unique_ptr<ScenarioApiLink> link;
    if (!given.attachedState.empty()) {
        link = std::make_unique<AttachedApi>(path, std::move(state));
    } else {
        api::ApiSettings settings;
        settings.appId = given.appId;
        settings.secret = given.secret;
        auto inProcess = std::make_unique<InProcessApi>(std::move(state), settings);
        if (auto refused = inProcess->start(given, server); !refused.empty()) {
            error = translated("ScenarioApi", "api: cannot serve: %1")(refused);
            return nullptr;
        }
        link = std::move(inProcess);
    }
    // Calls from before the run are not the run's.
    (void)link->lastCallId();
    return link;
}

std::int64_t ScenarioApiLink::lastCallId() {
    for (auto calls = callsAfter(seen_); !calls.empty(); calls = callsAfter(seen_)) {
        seen_ = calls.back().id;
    }
    return seen_;
}

} // namespace vantrel::cli
