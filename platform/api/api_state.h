#pragma once
// What the platform's API remembers, in one SQLite file: followers and when they last
// interacted, tokens, the menu, uploaded media, QR codes and every call with its request
// and reply. WAL with one writer: the API server writes; another process (vantrel-send
// noting a push it sent) may write a follower at the same time and waits its turn. A
// call's changes and its log line commit together, before its reply leaves, so a process
// killed at any moment leaves a file that opens and holds every answered call. Calls that
// arrive together share a transaction, each in a savepoint of its own, so that one that
// fails takes back its own changes only.
//
// Not locked: one thread at a time (ApiService holds the lock).

#include "platform/push_draft.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel::platform::api {

struct Follower {
    std::string openid;
    std::string nickname;
    std::string avatar; // headimgurl
    bool subscribed = true;
    std::int64_t subscribeTime = 0;
    std::optional<std::int64_t> lastInteraction; // Unix seconds
    int sentSinceInteraction = 0;                // custom messages since then
};

struct StoredToken {
    std::string token;
    std::string kind; // "token" or "stable_token"
    std::int64_t issued = 0;
    std::int64_t expires = 0;
    std::optional<std::int64_t> supersededAt;
};

struct StoredMedia {
    std::string id;
    std::string type; // image, voice, video, thumb
    std::string filename;
    std::string contentType;
    std::string bytes;
    std::int64_t created = 0;
};

// A mass send (群发) as the platform keeps it: message/mass/get reads its status back.
struct MassJob {
    std::int64_t msgId = 0;
    std::int64_t msgDataId = 0; // mpnews only; 0 otherwise
    std::string msgType;
    std::string clientMsgId;             // the sender's own id, empty when none was given
    std::string status = "SEND_SUCCESS"; // SENDING, SEND_SUCCESS, SEND_FAIL or DELETE
    int totalCount = 0;                  // the followers addressed
    int filterCount = 0;                 // those left to send to after filtering
    std::int64_t created = 0;
};

struct CallRecord {
    std::int64_t id = 0;
    std::int64_t atMs = 0;
    std::string method;
    std::string path;
    std::string query;   // secret and access_token blanked
    std::string request; // the body, secrets blanked, large bodies summarised
    int status = 200;
    int errcode = 0;
    std::string reply; // secrets blanked
    std::string note;  // e.g. "not yet simulated: /cgi-bin/foo", "fault: busy"
};

class ApiState {
public:
    // ":memory:" for a state that lives as long as the object. Nothing, and why, when the
    // file cannot be opened or is not ours.
    static std::unique_ptr<ApiState> open(const std::string& path, std::string& error);
    ~ApiState();
    ApiState(const ApiState&) = delete;
    ApiState& operator=(const ApiState&) = delete;

    void begin();
    void commit();
    void rollback();
    // One call inside an open transaction: kept by release(), taken back by rollbackCall().
    void savepoint();
    void release();
    void rollbackCall();
    // False once SQLite has given up a transaction by itself (a full disk, an I/O error).
    bool inTransaction() const;

    std::optional<Follower> follower(const std::string& openid);
    void putFollower(const Follower& follower);
    // Followers by openid after `after` (empty: from the first), at most `limit`.
    std::vector<std::string> followerIds(const std::string& after, int limit);
    std::int64_t subscribedCount();
    // A follower's action that opens the customer-service window; a new one follows.
    void recordInteraction(const std::string& openid, std::int64_t when);
    void recordUnsubscribe(const std::string& openid);
    void countCustomMessage(const std::string& openid);

    void addToken(const StoredToken& token);
    std::optional<StoredToken> token(const std::string& token);
    std::optional<StoredToken> latestToken(const std::string& kind);
    void supersedeTokens(const std::string& kind, std::int64_t when);

    void setMenu(const std::string& json, std::int64_t when);
    std::optional<std::string> menu();
    void deleteMenu();

    // Keeps the media's total size within `maxTotalBytes`, the oldest going first.
    void putMedia(const StoredMedia& media, std::int64_t maxTotalBytes);
    std::optional<StoredMedia> media(const std::string& id);

    void putQrCode(const std::string& ticket, const std::string& scene, std::int64_t expires);
    // The scene ("123" or a string) and expiry of a ticket.
    std::optional<std::pair<std::string, std::int64_t>> qrCode(const std::string& ticket);

    void putMassJob(const MassJob& job);
    std::optional<MassJob> massJob(std::int64_t msgId);
    // The job that used this clientmsgid since `since`, if any.
    std::optional<MassJob> massJobByClientId(const std::string& clientMsgId, std::int64_t since);
    void setMassStatus(std::int64_t msgId, const std::string& status);

    // stable_token's forced refreshes: one noted, and how many since a time and the last.
    void noteForcedRefresh(std::int64_t when);
    int forcedRefreshesSince(std::int64_t since);
    std::optional<std::int64_t> lastForcedRefresh();

    std::int64_t logCall(const CallRecord& call);
    std::vector<CallRecord> calls(std::int64_t afterId, int limit);

private:
    explicit ApiState(sqlite3* db);
    sqlite3_stmt* statement(const char* sql);
    void exec(const char* sql);

    sqlite3* db_;
    std::map<const char*, sqlite3_stmt*> statements_;
};

// What vantrel-send does with each push it sends when given an API state file: notes the
// follower's interaction (or unsubscription) in it. Empty, or why the file could not be
// written.
std::string notePushInStateFile(const std::string& path, const std::string& openid,
                                const std::string& msgType, const std::string& event,
                                std::int64_t when);

// The same for a composed push: its follower, MsgType and Event read from its XML.
std::string notePushInStateFile(const std::string& path, const ComposedPush& push);

// A composed push's MsgType and Event, read from its XML ("" for one it lacks).
std::pair<std::string, std::string> pushMsgTypeAndEvent(const ComposedPush& push);

// Whether a push of this MsgType (and Event) opens the 48-hour window: a message, a
// follow, a scan, a menu tap of the kinds that report it. From
// https://developers.weixin.qq.com/doc/offiaccount/Message_Management/Service_Center_messages.html
bool opensCustomerServiceWindow(const std::string& msgType, const std::string& event);

} // namespace vantrel::platform::api
