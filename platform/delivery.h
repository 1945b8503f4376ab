#pragma once
// The platform's side of one push exchange: its clock (a delivery without a reply
// within 5 seconds is dropped and the same push delivered again) and what it makes of
// the reply in the account's message mode. Shared by every caller that plays the
// platform: the command line, the advanced window, scenarios.

#include "net/http_client.h"
#include "platform/encrypted_reply.h"
#include "platform/outgoing_push.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::platform {

// "总共重试三次": the platform's documentation, read as three deliveries in all, which is
// what developers report seeing for a server that never answers in time.
inline constexpr int kPlatformDeliveries = 3;

struct Delivery {
    net::HttpOutcome outcome;
    std::chrono::microseconds latency{}; // request sent to reply read, or to giving up
};

// A time as the program shows it: "12.3 ms".
std::string millisecondsText(std::chrono::microseconds latency);

// One request, timed: a POST of `*body`, or a GET when `body` is null.
Delivery deliverOnce(net::HttpClient& client, const std::string& address, const std::string* body,
                     const net::ExchangeLimits& limits);

// Delivers `push` up to `deliveries` times: again only when the last one got no reply
// within its time limit, as the platform does. `afterEach` sees each delivery (numbered
// from 1) as it ends. Returns them all; the last one is the answer. A client whose
// Cancellation is cancelled ends the delivery in progress at once and makes no more.
std::vector<Delivery>
deliverPush(net::HttpClient& client, const OutgoingPush& push, const net::ExchangeLimits& limits,
            int deliveries, const std::function<void(int number, const Delivery&)>& afterEach = {});

// A reply's body as the platform reads it in the account's mode.
struct ReplyReading {
    std::string xml;        // what the platform judges: the decrypted reply, or the body
    bool decrypted = false; // an encrypted reply whose signature, padding and AppID held
    // Why the platform would reject the envelope: a failed check, or a plain reply in
    // safe mode. UTF-8.
    std::optional<std::string> finding;
    // In an encrypted mode, unless the body said "no reply": each of the platform's
    // checks of the envelope (NotEncrypted for a plain reply).
    std::optional<OpenedReply> opened;

    // An envelope that failed a check: there is no reply to judge, only the envelope.
    bool envelopeFailed() const {
        return opened && !opened->opened() && opened->failure != ReplyOpenFailure::NotEncrypted;
    }
};

ReplyReading readReply(const std::string& body, const PushEncryption& encryption,
                       const std::string& token);

} // namespace vantrel::platform
