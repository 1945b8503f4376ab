#pragma once
// Push after push for one draft and many followers, as prepareComposedPush makes each
// (the same bytes, the same values drawn in the same order), written into buffers kept
// from one push to the next with the SHA-1 and AES contexts set up once: a load run's
// cost per push is the client's, and every cycle of it is one the server does not get.

#include "platform/message_crypt.h"
#include "platform/outgoing_push.h"
#include "platform/push_draft.h"
#include "platform/signature.h"
#include "platform/value_source.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

class PushWriter {
public:
    // `givenBody`: a body a person wrote, sent as it is (encrypted in the encrypted modes)
    // in place of the draft's push, to `toUserName`.
    PushWriter(PushDraft draft, std::optional<std::string> givenBody, std::string toUserName,
               std::string token, PushEncryption encryption);
    // The plan views the draft held here.
    PushWriter(const PushWriter&) = delete;
    PushWriter& operator=(const PushWriter&) = delete;

    // The push from `follower`: `query` gets the platform's query after the address's "?"
    // (or "&"), `body` what is POSTed; both replaced.
    void write(std::string_view follower, ValueSource& values, std::string& query,
               std::string& body);

private:
    PushDraft draft_;
    PushPlan plan_;
    std::optional<std::string> givenBody_;
    std::string toUserName_;
    std::string token_;
    PushEncryption encryption_;
    std::optional<MessageCipher> cipher_;
    Signer signer_;
    std::string xml_;
    std::string encrypt_;
};

} // namespace vantrel::platform
