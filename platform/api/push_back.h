#pragma once
// The platform's own pushes to the developer's server, which follow API calls (a template
// message's TEMPLATESENDJOBFINISH) or a follower's act (scanning a QR code). Composed here,
// signed and encrypted as platform mode does, and delivered on a thread of their own with
// the platform's clock, so the API call that caused one answers first, as it does.
// https://developers.weixin.qq.com/doc/offiaccount/Message_Management/Template_Message_Interface.html

#include "net/http_client.h"
#include "platform/outgoing_push.h"
#include "platform/push_draft.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel::platform::api {

struct DeveloperServer {
    std::string url; // empty: pushes are composed and logged, not delivered
    std::string token;
    PushEncryption encryption;
    std::string accountId; // the account's gh_ id: ToUserName of every push
    net::TlsSettings tls;
};

ComposedPush templateJobFinished(const std::string& accountId, const std::string& openid,
                                 std::int64_t seconds, std::uint64_t msgId,
                                 const std::string& status);
// After a mass send: from the platform's mass-send helper (mphelper), with the counts and
// the originality check, which finds nothing here to reprint.
// https://developers.weixin.qq.com/doc/offiaccount/Message_Management/Batch_Sends_and_Originality_Checks.html
struct MassCounts {
    int total = 0;
    int filtered = 0;
    int sent = 0;
    int errors = 0;
};
ComposedPush massJobFinished(const std::string& accountId, std::int64_t seconds, std::int64_t msgId,
                             const std::string& status, const MassCounts& counts);
// SCAN for a follower, subscribe with EventKey qrscene_SCENE for a newcomer.
ComposedPush qrCodeScanned(const std::string& accountId, const std::string& openid,
                           std::int64_t seconds, bool alreadyFollows, const std::string& scene,
                           const std::string& ticket);

class PushBack {
public:
    // What became of each push: its event, the XML, and the outcome (or why none).
    using Report = std::function<void(const std::string& event, const std::string& xml, int status,
                                      const std::string& outcome)>;

    explicit PushBack(Report report);
    ~PushBack();
    PushBack(const PushBack&) = delete;
    PushBack& operator=(const PushBack&) = delete;

    void setServer(const DeveloperServer& server);
    DeveloperServer server() const;
    void send(const std::string& event, ComposedPush push);
    // Waits until every push sent so far has been delivered or given up.
    void drain();

private:
    void work();

    Report report_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    DeveloperServer server_;
    std::deque<std::pair<std::string, ComposedPush>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace vantrel::platform::api
