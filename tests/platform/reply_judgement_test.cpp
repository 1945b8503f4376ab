// The platform's judgement of an answer, as every front end gets it: what is opened,
// which rules run on what, and the account's mode as a person gives it.

#include "platform/encryption_setup.h"
#include "platform/reply_judgement.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace vantrel::platform {
namespace {

constexpr char kToken[] = "pamtest";
constexpr char kAppId[] = "wxb11529c136998cb6";
constexpr char kKey[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG";
const PushFacts kPush{"oFollower", "gh_account", PushKind::Message};

// A reply that breaks no rule, as a server sends it now.
std::string goodReply() {
    return "<xml><ToUserName><![CDATA[oFollower]]></ToUserName><FromUserName><![CDATA["
           "gh_account]]></FromUserName><CreateTime>" +
           std::to_string(std::time(nullptr)) +
           "</CreateTime><MsgType><![CDATA[text]]></MsgType><Content><![CDATA[好]]></Content>"
           "</xml>";
}

PushEncryption encryption(EncryptionMode mode) {
    return setUpEncryption(mode, kKey, kAppId).encryption.value();
}

std::string sealed(const std::string& token) {
    return sealReply(goodReply(), token, encryption(EncryptionMode::Safe).key, kAppId, "1409304348",
                     "xxxxxx", "aaaabbbbccccdddd");
}

Delivery replied(std::string body) {
    Delivery delivery;
    delivery.outcome.kind = net::OutcomeKind::Reply;
    delivery.outcome.statusCode = 200;
    delivery.outcome.body = std::move(body);
    return delivery;
}

struct JudgementCase {
    const char* name;
    EncryptionMode mode;
    std::string body;
    bool finding; // the envelope or the mode refuses it
    bool checked; // the reply rules ran
    bool passed;
};

std::string rowName(const testing::TestParamInfo<JudgementCase>& row) {
    return row.param.name;
}

class ReplyJudgementTest : public testing::TestWithParam<JudgementCase> {};

TEST_P(ReplyJudgementTest, RunsTheRulesOnWhatThePlatformWouldRead) {
    const auto& c = GetParam();
    const auto judgement = judgeReply(replied(c.body), encryption(c.mode), kToken, kPush);

    EXPECT_EQ(judgement.reading.finding.has_value(), c.finding);
    ASSERT_EQ(judgement.check.has_value(), c.checked);
    EXPECT_EQ(judgement.passed(), c.passed);
    if (c.checked && !c.finding) {
        EXPECT_TRUE(judgement.check->findings.empty()) << judgement.check->findings.front().text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplyJudgementTest,
    testing::Values(
        JudgementCase{"plain", EncryptionMode::Plain, goodReply(), false, true, true},
        JudgementCase{"sealed", EncryptionMode::Safe, sealed(kToken), false, true, true},
        // Signed with another token: the envelope fails, and an envelope has no MsgType,
        // ToUserName... to find fault with.
        JudgementCase{"badSignature", EncryptionMode::Safe, sealed("other"), true, false, false},
        // Safe mode refuses a plain reply, which is still a reply to judge.
        JudgementCase{"plainInSafe", EncryptionMode::Safe, goodReply(), true, true, false},
        JudgementCase{"success", EncryptionMode::Compat, "success", false, true, true}),
    rowName);

TEST(ReplyJudgement, OpensAnEncryptedReplyOnceForEveryCheck) {
    const auto judgement =
        judgeReply(replied(sealed("other")), encryption(EncryptionMode::Compat), kToken, kPush);

    ASSERT_TRUE(judgement.reading.opened.has_value());
    EXPECT_EQ(judgement.reading.opened->failure, ReplyOpenFailure::BadSignature);
    EXPECT_TRUE(judgement.reading.envelopeFailed());
}

TEST(ReplyJudgement, OnlyA500InAnEncryptedModeSuspectsTheKey) {
    const auto outcome = [](net::OutcomeKind kind, int status) {
        net::HttpOutcome o;
        o.kind = kind;
        o.statusCode = status;
        return o;
    };
    using net::OutcomeKind;
    EXPECT_TRUE(keyMayBeWrong(outcome(OutcomeKind::ProtocolFailure, 500), EncryptionMode::Safe));
    EXPECT_TRUE(keyMayBeWrong(outcome(OutcomeKind::ProtocolFailure, 500), EncryptionMode::Compat));
    EXPECT_FALSE(keyMayBeWrong(outcome(OutcomeKind::ProtocolFailure, 500), EncryptionMode::Plain));
    EXPECT_FALSE(keyMayBeWrong(outcome(OutcomeKind::ProtocolFailure, 403), EncryptionMode::Safe));
    EXPECT_FALSE(keyMayBeWrong(outcome(OutcomeKind::OtherFailure, -1), EncryptionMode::Safe));
}

TEST(EncryptionSetup, SaysWhatIsMissingOnlyInTheEncryptedModes) {
    EXPECT_TRUE(setUpEncryption(EncryptionMode::Plain, "", "").encryption.has_value());

    const auto badKey = setUpEncryption(EncryptionMode::Safe, "short", kAppId);
    EXPECT_EQ(badKey.problem, EncryptionProblem::BadKey);
    EXPECT_FALSE(badKey.keyError.empty());
    EXPECT_FALSE(badKey.encryption.has_value());

    const auto noAppId = setUpEncryption(EncryptionMode::Compat, kKey, "");
    EXPECT_EQ(noAppId.problem, EncryptionProblem::NoAppId);
    EXPECT_FALSE(noAppId.encryption.has_value());

    const auto ready = setUpEncryption(EncryptionMode::Compat, kKey, kAppId);
    ASSERT_TRUE(ready.encryption.has_value());
    EXPECT_EQ(ready.encryption->appId, kAppId);
    EXPECT_EQ(ready.encryption->mode, EncryptionMode::Compat);
}

TEST(EncryptionSetup, EachModeIsFoundByItsName) {
    for (const auto& named : encryptionModeNames()) {
        EXPECT_EQ(encryptionModeNamed(named.name), named.mode);
        EXPECT_EQ(encryptionModeName(named.mode), named.name);
    }
    EXPECT_FALSE(encryptionModeNamed("aes").has_value());
}

} // namespace
} // namespace vantrel::platform
