#include "platform/reply_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::platform {
namespace {

constexpr std::int64_t kNow = 1714036504;
const ReplyExpectation kExpected{"oFollower", "gh_account", kNow};

std::string reply(const std::string& to, const std::string& from, const std::string& createTime,
                  const std::string& rest) {
    return "<xml><ToUserName><![CDATA[" + to + "]]></ToUserName><FromUserName><![CDATA[" + from +
           "]]></FromUserName><CreateTime>" + createTime + "</CreateTime>" + rest + "</xml>";
}

std::string news(int declared, int items) {
    std::string articles;
    for (int i = 0; i < items; ++i) {
        articles += "<item><Title><![CDATA[t]]></Title><Description><![CDATA[d]]></Description>"
                    "<PicUrl><![CDATA[http://x/p.jpg]]></PicUrl><Url><![CDATA[http://x/]]></Url>"
                    "</item>";
    }
    return reply("oFollower", "gh_account", "1714036500",
                 "<MsgType><![CDATA[news]]></MsgType><ArticleCount>" + std::to_string(declared) +
                     "</ArticleCount><Articles>" + articles + "</Articles>");
}

const std::string kText = "<MsgType><![CDATA[text]]></MsgType><Content><![CDATA[hi]]></Content>";

struct Case {
    const char* name;
    std::string body;
    bool noReply;
    std::vector<std::string> findings; // one fragment for each expected finding, in order
};

TEST(PassiveReplyCheck, FixtureReplies) {
    const Case cases[] = {
        {"good text reply", reply("oFollower", "gh_account", "1714036500", kText), false, {}},
        {"good text reply, indented with CDATA-free names",
         "<xml>\n  <ToUserName>oFollower</ToUserName>\n  <FromUserName>gh_account</FromUserName>\n"
         "  <CreateTime>1714036500</CreateTime>\n  <MsgType>text</MsgType>\n"
         "  <Content>hi</Content>\n</xml>\n",
         false,
         {}},
        {"To/From swapped",
         reply("gh_account", "oFollower", "1714036500", kText),
         false,
         {"swapped"}},
        {"reply to someone else",
         reply("oOther", "gh_account", "1714036500", kText),
         false,
         {"ToUserName is \"oOther\""}},
        {"CreateTime in milliseconds",
         reply("oFollower", "gh_account", "1714036500123", kText),
         false,
         {"milliseconds"}},
        {"CreateTime echoed from the push message",
         reply("oFollower", "gh_account", "2514303045", kText),
         false,
         {"not a plausible"}},
        {"news whose ArticleCount disagrees", news(3, 2), false, {"ArticleCount is 3 but"}},
        {"good news", news(2, 2), false, {}},
        {"news with too many articles", news(9, 9), false, {"1 to 8"}},
        {"image without MediaId",
         reply("oFollower", "gh_account", "1714036500",
               "<MsgType><![CDATA[image]]></MsgType><Image></Image>"),
         false,
         {"Image/MediaId is missing"}},
        {"music needs its thumbnail",
         reply("oFollower", "gh_account", "1714036500",
               "<MsgType><![CDATA[music]]></MsgType><Music><Title>t</Title></Music>"),
         false,
         {"Music/ThumbMediaId is missing"}},
        {"a push type is no reply type",
         reply("oFollower", "gh_account", "1714036500", "<MsgType><![CDATA[event]]></MsgType>"),
         false,
         {"MsgType \"event\""}},
        {"JSON",
         R"({"touser":"oFollower","msgtype":"text","text":{"content":"hi"}})",
         false,
         {"JSON"}},
        {"not well-formed", "<xml><Content>a</xml>", false, {"not well-formed"}},
        {"success", "success", true, {}},
        {"empty body", "", true, {}},
        {"success with a line break", "success\n", false, {"white space"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = checkPassiveReply(c.body, kExpected);
        EXPECT_EQ(check.noReply, c.noReply);
        ASSERT_EQ(check.findings.size(), c.findings.size()) << [&] {
            std::string all;
            for (const auto& f : check.findings) {
                all += f + "\n";
            }
            return all;
        }();
        for (std::size_t i = 0; i < c.findings.size(); ++i) {
            EXPECT_NE(check.findings[i].find(c.findings[i]), std::string::npos)
                << check.findings[i];
        }
    }
}

// A hostile server's reply nested a million deep used to crash the check (the stack
// overflowed while the element tree was torn down).
TEST(PassiveReplyCheck, DeepNestingIsAFindingNotACrash) {
    std::string deep;
    for (int i = 0; i < 1'000'000; ++i) {
        deep += "<a>";
    }
    for (const auto& body : {deep, "<xml>" + deep + "</xml>"}) {
        const auto check = checkPassiveReply(body, kExpected);
        ASSERT_EQ(check.findings.size(), 1u);
        EXPECT_NE(check.findings[0].find("nests elements more than"), std::string::npos)
            << check.findings[0];
    }
    std::string shallow = "<xml>";
    for (int i = 0; i < 100; ++i) {
        shallow += "<a>";
    }
    const auto shallowCheck = checkPassiveReply(shallow, kExpected);
    ASSERT_EQ(shallowCheck.findings.size(), 1u);
    EXPECT_NE(shallowCheck.findings[0].find("not well-formed"), std::string::npos)
        << "a depth within reason is read as before: " << shallowCheck.findings[0];
}

TEST(PassiveReplyCheck, ReportsEveryProblemOfOneReply) {
    const auto check = checkPassiveReply(
        "<reply><ToUserName>x</ToUserName><MsgType>text</MsgType></reply>", kExpected);
    const std::vector<std::string> expected{"root element", "ToUserName is \"x\"",
                                            "FromUserName is missing", "CreateTime is missing",
                                            "Content is missing"};
    ASSERT_EQ(check.findings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NE(check.findings[i].find(expected[i]), std::string::npos) << check.findings[i];
    }
}

} // namespace
} // namespace vantrel::platform
