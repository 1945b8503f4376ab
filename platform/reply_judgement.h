#pragma once
// A server's answer to a push, judged as the platform judges it: opened in the account's
// mode, each check of an encrypted reply passed or failed, then the passive-reply rules
// on what it opened. Every front end calls this and only puts the verdict into words.

#include "net/http_client.h"
#include "platform/delivery.h"
#include "platform/outgoing_push.h"
#include "platform/push_catalogue.h"
#include "platform/reply_check.h"

#include <chrono>
#include <optional>
#include <string>

namespace vantrel::platform {

// A main-window message type (message/message_type.h), as the reply rules tell pushes
// apart (pushKindOf for a MsgType).
PushKind pushKindOfWindowMessage(int messageType);

// What the push was, as far as the platform's reply rules depend on it.
struct PushFacts {
    std::string follower; // FromUserName: the reply goes back to it
    std::string account;  // ToUserName: the reply comes from it
    PushKind kind = PushKind::Unknown;
};

// The rules for a reply to `push` that came as `outcome` after `latency`, judged now.
ReplyExpectation expectationFor(const PushFacts& push, const net::HttpOutcome& outcome,
                                std::chrono::microseconds latency);

struct ReplyJudgement {
    ReplyReading reading; // the decrypted reply (or the body), the envelope's checks
    // The passive-reply rules on the reply the platform would read; none when the
    // envelope failed, since an envelope is no reply to judge.
    std::optional<ReplyCheck> check;

    // Warnings pass: the platform lets them through.
    bool passed() const { return !reading.finding && (!check || !check->hasErrors()); }
};

// For a 2xx reply; an error status or no answer has nothing to open.
ReplyJudgement judgeReply(const Delivery& delivery, const PushEncryption& encryption,
                          const std::string& token, const PushFacts& push);

// An error status that, in an encrypted mode, most often means the server could not
// decrypt the push: its EncodingAESKey or AppID differs from the one used here.
bool keyMayBeWrong(const net::HttpOutcome& outcome, EncryptionMode mode);

} // namespace vantrel::platform
