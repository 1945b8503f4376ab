#include "platform/reply_judgement.h"

#include "message/message_type.h"
#include "platform/reply_headers.h"

#include <QDateTime>

namespace vantrel::platform {

PushKind pushKindOfWindowMessage(int messageType) {
    return messageType == kTextMessage || messageType == kImageMessage ||
                   messageType == kLocationMessage
               ? PushKind::Message
               : PushKind::Event;
}

ReplyExpectation expectationFor(const PushFacts& push, const net::HttpOutcome& outcome,
                                std::chrono::microseconds latency) {
    ReplyExpectation expected;
    expected.followerOpenId = push.follower;
    expected.accountId = push.account;
    expected.nowSeconds = QDateTime::currentSecsSinceEpoch();
    expected.push = push.kind;
    expected.contentEncoding = contentEncodingOf(outcome);
    expected.latency = latency;
    return expected;
}

ReplyJudgement judgeReply(const Delivery& delivery, const PushEncryption& encryption,
                          const std::string& token, const PushFacts& push) {
    ReplyJudgement judgement;
    judgement.reading = readReply(delivery.outcome.body, encryption, token);
    if (!judgement.reading.envelopeFailed()) {
        judgement.check = checkPassiveReply(
            judgement.reading.xml, expectationFor(push, delivery.outcome, delivery.latency));
    }
    return judgement;
}

bool keyMayBeWrong(const net::HttpOutcome& outcome, EncryptionMode mode) {
    // SDKs answer a push they cannot decrypt with an exception, which frameworks turn
    // into a 500.
    return mode != EncryptionMode::Plain && outcome.kind == net::OutcomeKind::ProtocolFailure &&
           outcome.statusCode == 500;
}

} // namespace vantrel::platform
