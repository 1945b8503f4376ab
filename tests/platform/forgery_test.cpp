#include "platform/forgery.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

TEST(Forgery, EverySignatureParameterIsWrongAndNothingElseChanges) {
    const std::string address = "http://127.0.0.1/wx?a=signature&signature=09af&timestamp=1"
                                "&nonce=2&openid=o&encrypt_type=aes&msg_signature=ff00";
    EXPECT_EQ(forgeSignatures(address), "http://127.0.0.1/wx?a=signature&signature=1ab0&timestamp="
                                        "1&nonce=2&openid=o&encrypt_type=aes&msg_signature=0011");
    EXPECT_EQ(forgeSignatures("http://127.0.0.1/wx"), "http://127.0.0.1/wx");
}

TEST(Forgery, VerdictsOnAPush) {
    const std::string reply = "<xml><MsgType><![CDATA[text]]></MsgType></xml>";
    struct Case {
        const char* name;
        ForgeryAnswer genuine;
        ForgeryAnswer forged;
        ForgeryVerdict verdict;
    };
    const Case cases[] = {
        {"error status", {true, reply}, {false, "Invalid signature"}, ForgeryVerdict::Refused},
        {"a passive reply", {true, reply}, {true, reply}, ForgeryVerdict::Accepted},
        {"an encrypted reply", {true, "x"}, {true, "<xml><Encrypt>..."}, ForgeryVerdict::Accepted},
        {"the genuine answer again", {true, "ok"}, {true, "ok"}, ForgeryVerdict::Accepted},
        {"refused with the wrong status",
         {true, reply},
         {true, "bad sig"},
         ForgeryVerdict::Refused},
        {"nothing where a reply came", {true, reply}, {true, ""}, ForgeryVerdict::Refused},
        {"nothing either way", {true, "success"}, {true, ""}, ForgeryVerdict::Inconclusive},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judgeForgedPush(c.genuine, c.forged), c.verdict) << c.name;
    }
    EXPECT_EQ(judgeForgedHandshake({true, "123"}, "123"), ForgeryVerdict::Accepted);
    EXPECT_EQ(judgeForgedHandshake({true, "123\n"}, "123"), ForgeryVerdict::Refused);
    EXPECT_EQ(judgeForgedHandshake({false, "123"}, "123"), ForgeryVerdict::Refused);
}

} // namespace
} // namespace vantrel::platform
