#pragma once
// The platform's API, answered locally: each call checked by the platform's rules against
// the state, answered with its documented JSON, and logged with its request and reply.
// Independent of how calls arrive: the HTTP server hands requests in, and a window or a
// scenario running it in-process reads the call log, sets faults and notes a follower's
// interaction through the same object. Safe to call from several threads at once.
//
// Calls that arrive together commit together: each runs at once in the batch's open
// transaction, and the replies of a batch leave only once it is committed, so a reply
// still means its call is in the file. A batch closes when the server has handled what
// was waiting (the commit is queued behind it), at kMaxBatchCalls calls, or when anything
// else touches the state.

#include "net/http_server.h"
#include "platform/api/api_errors.h"
#include "platform/api/api_state.h"
#include "platform/api/fault_plan.h"
#include "platform/api/push_back.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::platform::api {

struct ApiSettings {
    std::string appId;
    std::string secret; // AppSecret: checked in constant time, never logged
    std::chrono::seconds tokenLifetime{7200};
    // After a refresh the previous token still works this long, as the platform allows.
    std::chrono::seconds tokenOverlap{300};
    std::int64_t maxMediaBytes = 256LL * 1024 * 1024;
    // Custom messages a follower may be sent per interaction, within the 48 hours.
    int customMessagesPerInteraction = 20;
    // stable_token's force_refresh: so many a day (the platform's day, Beijing time), and
    // one within this interval of the last leaves the token as it is.
    int forcedRefreshesPerDay = 20;
    std::chrono::seconds forcedRefreshInterval{30};
};

class ApiService {
public:
    using Clock = std::function<std::int64_t()>; // milliseconds since the Unix epoch
    using CallObserver = std::function<void(const CallRecord&)>;

    ApiService(std::unique_ptr<ApiState> state, ApiSettings settings);
    ~ApiService();
    ApiService(const ApiService&) = delete;
    ApiService& operator=(const ApiService&) = delete;

    // Runs `task` on the server's threads once the requests already waiting are handled.
    using Later = std::function<void(std::function<void()> task)>;
    static constexpr std::size_t kMaxBatchCalls = 64;

    // One call, committed alone before it returns.
    net::ServerReply handle(const net::ServerRequest& request);
    // One call in the current batch: `respond` gets its reply once the batch is committed,
    // on the thread that commits it; `later` queues that commit.
    void handle(const net::ServerRequest& request, net::HttpServer::Respond respond,
                const Later& later);
    // Commits the open batch, if any, and hands its replies out: what a server does when
    // it stops, so that no call waits for a commit that would never come.
    void settle();
    // A request the HTTP server refused before it was whole (too large, malformed): logged,
    // and answered the platform's way.
    net::ServerReply refuse(int status, const std::string& why);

    // For tests and the window: a clock to move, the faults, the developer's server.
    void setClock(Clock clock);
    std::int64_t nowMs() const;
    FaultPlan& faults() { return faults_; }
    void setDeveloperServer(const DeveloperServer& server);
    // Called after each call is committed (and after each push-back delivery), on the
    // thread that committed it.
    void setCallObserver(CallObserver observer);

    // What the window or a scenario does when it sends a push itself.
    void notePush(const std::string& openid, const std::string& msgType, const std::string& event);
    // The same for a composed push: its follower, MsgType and Event read from its XML.
    void notePush(const ComposedPush& push);
    // Sets a follower's profile; an unknown one is added, subscribed, never interacted.
    void putFollower(const Follower& follower);
    std::optional<Follower> follower(const std::string& openid);
    // The window "scans" a QR code: the platform's SCAN (or subscribe) push goes to the
    // developer's server. Empty, or why not (unknown or expired ticket).
    std::string scanQrCode(const std::string& ticket, const std::string& openid);
    std::vector<CallRecord> calls(std::int64_t afterId = 0, int limit = 1000);
    // The menu as menu/create left it ({"button": [...]}), and an upload's bytes, for a
    // window that draws them as the follower's phone does.
    std::optional<std::string> menu();
    std::optional<StoredMedia> media(const std::string& mediaId);
    // Waits until the platform's own pushes queued so far are delivered.
    void drainPushes();

    struct Call;   // one request as the handlers see it
    struct Answer; // what a handler makes of it

private:
    Answer dispatch(Call& call);
    Answer token(Call& call);
    Answer stableToken(Call& call);
    Answer menuCreate(Call& call);
    Answer menuGet(Call& call);
    Answer selfMenu(Call& call);
    Answer menuDelete(Call& call);
    Answer customSend(Call& call);
    Answer customTyping(Call& call);
    Answer templateSend(Call& call);
    Answer mediaUpload(Call& call);
    Answer mediaGet(Call& call);
    Answer userInfo(Call& call);
    Answer userGet(Call& call);
    Answer userBatchGet(Call& call);
    Answer qrCodeCreate(Call& call);
    Answer massSendAll(Call& call);
    Answer massSend(Call& call);
    Answer massPreview(Call& call);
    Answer massDelete(Call& call);
    Answer massGet(Call& call);
    // A mass send that passed its checks: the job kept, its MASSSENDJOBFINISH to follow.
    Answer submitMass(Call& call, int totalCount, int filterCount);
    // Reads the msg_id of a mass send and hands its job on; unknown, answers 47003.
    Answer onMassJob(Call& call, const std::function<Answer(const MassJob&)>& then);

    Answer issueToken(const std::string& kind, bool reuseValid);
    std::optional<ApiError> checkAccessToken(const std::string& token);
    std::optional<ApiError> checkWindow(const std::string& openid, bool counts);
    void logPushBack(const std::string& event, const std::string& xml, int status,
                     const std::string& outcome);
    // A line of the log that no API call's transaction carries: a refusal, a push-back.
    void logOutsideCall(CallRecord& record);
    void observe(const CallRecord& record);

    // A call of the open batch, waiting for its commit.
    struct Waiting {
        net::HttpServer::Respond respond;
        net::ServerReply reply;
        std::function<void()> after;
        CallRecord record;
    };
    // Calls whose batch has closed, committed or not: what follows their commit, run
    // without the lock.
    struct Closed {
        std::vector<Waiting> calls;
    };
    // With the lock held: opens a batch unless one is open.
    void openBatchLocked(const Later& later);
    Closed closeBatchLocked();
    void finish(Closed closed);
    // The queued commit of batch `generation`: again once more if calls joined it since.
    void commitLater(std::uint64_t generation, std::size_t seen);

    std::mutex mutex_; // the state: one call at a time
    bool batchOpen_ = false;
    std::uint64_t batchGeneration_ = 0;
    std::vector<Waiting> batch_;
    Later batchLater_;
    std::unique_ptr<ApiState> state_;
    ApiSettings settings_;
    Clock clock_;
    FaultPlan faults_;
    std::mutex observerMutex_;
    CallObserver observer_;
    std::uint64_t nextMsgId_;
    PushBack pushBack_;
};

// The request's query and body with the secret and access_token values blanked, as the
// call log keeps them.
std::string blankedQuery(const std::string& target);
std::string blankedJson(const std::string& body);

} // namespace vantrel::platform::api
