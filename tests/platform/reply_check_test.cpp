#include "platform/reply_check.h"

#include "peak_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// A reply to the expected follower from the expected account, made in time.
std::string addressed(const std::string& rest) {
    return reply("oFollower", "gh_account", "1714036500", rest);
}

const std::string kArticle =
    "<item><Title><![CDATA[t]]></Title><Description><![CDATA[d]]></Description>"
    "<PicUrl><![CDATA[http://x/p.jpg]]></PicUrl><Url><![CDATA[http://x/]]></Url></item>";

std::string newsOf(int declared, const std::string& articles) {
    return addressed("<MsgType><![CDATA[news]]></MsgType><ArticleCount>" +
                     std::to_string(declared) + "</ArticleCount><Articles>" + articles +
                     "</Articles>");
}

std::string news(int declared, int items) {
    std::string articles;
    for (int i = 0; i < items; ++i) {
        articles += kArticle;
    }
    return newsOf(declared, articles);
}

ReplyExpectation expecting(PushKind push) {
    auto expected = kExpected;
    expected.push = push;
    return expected;
}

ReplyExpectation encodedAs(const std::string& contentEncoding) {
    auto expected = kExpected;
    expected.contentEncoding = contentEncoding;
    return expected;
}

ReplyExpectation tookMicroseconds(std::int64_t latency) {
    auto expected = kExpected;
    expected.latency = std::chrono::microseconds(latency);
    return expected;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string all;
    all.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        all += piece;
    }
    return all;
}

// One entity of 4,000 characters, referenced until the body has about the given size.
std::string entityBody(std::size_t size) {
    const std::string head =
        "<!DOCTYPE xml [<!ENTITY e \"" + std::string(4000, 'x') + "\">]><xml><Content>";
    const std::string tail = "</Content></xml>";
    return head + repeated("&e;", (size - head.size() - tail.size()) / 3) + tail;
}

// Each finding holds its fragment, in order, and there is no other. A fragment starting
// "W:" is a warning, any other an error.
void expectFindings(const ReplyCheck& check, const std::vector<std::string>& fragments) {
    ASSERT_EQ(check.findings.size(), fragments.size()) << [&] {
        std::string all;
        for (const auto& f : check.findings) {
            all += f.text + "\n";
        }
        return all;
    }();
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        const bool warning = fragments[i].starts_with("W:");
        const auto fragment = warning ? fragments[i].substr(2) : fragments[i];
        const auto& finding = check.findings[i];
        EXPECT_NE(finding.text.find(fragment), std::string::npos) << finding.text;
        EXPECT_EQ(finding.severity, warning ? Severity::Warning : Severity::Error) << finding.text;
    }
}

const std::string kText = "<MsgType><![CDATA[text]]></MsgType><Content><![CDATA[hi]]></Content>";

struct Case {
    const char* name;
    std::string body;
    bool noReply;
    std::vector<std::string> findings; // one fragment for each expected finding, in order
    ReplyExpectation expected = kExpected;
};

TEST(PassiveReplyCheck, FixtureReplies) {
    const Case cases[] = {
        {"good text reply", addressed(kText), false, {}},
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
         {"W:milliseconds"}},
        {"CreateTime echoed from the push message",
         reply("oFollower", "gh_account", "2514303045", kText),
         false,
         {"W:not a plausible"}},
        {"news whose ArticleCount disagrees", news(3, 2), false, {"ArticleCount is 3 but"}},
        {"good news", news(2, 2), false, {}},
        {"news with too many articles", news(9, 9), false, {"W:1 to 8"}},
        {"image without MediaId",
         addressed("<MsgType><![CDATA[image]]></MsgType><Image></Image>"),
         false,
         {"Image/MediaId is missing"}},
        {"music needs its thumbnail",
         addressed("<MsgType><![CDATA[music]]></MsgType><Music><Title>t</Title></Music>"),
         false,
         {"Music/ThumbMediaId is missing"}},
        {"a push type is no reply type",
         addressed("<MsgType><![CDATA[event]]></MsgType>"),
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
        // Replies beyond the six kinds of message.
        {"hand the follower to customer service",
         addressed("<MsgType><![CDATA[transfer_customer_service]]></MsgType>"),
         false,
         {}},
        {"hand over to a named agent, but no agent named",
         addressed("<MsgType>transfer_customer_service</MsgType><TransInfo></TransInfo>"),
         false,
         {"TransInfo/KfAccount is missing"}},
        {"voice without its wrapper",
         addressed("<MsgType>voice</MsgType><MediaId>m</MediaId>"),
         false,
         {"Voice is missing"}},
        {"video with an empty MediaId",
         addressed("<MsgType>video</MsgType><Video><MediaId></MediaId><Title>t</Title></Video>"),
         false,
         {"Video/MediaId is empty"}},
        // Each article the follower sees needs all four of its fields; an empty one shows
        // as a card without it.
        {"article without description and picture",
         newsOf(1, "<item><Title>t</Title><Url>http://x/</Url></item>"),
         false,
         {"Articles/item 1: Description, PicUrl missing"}},
        {"article with an empty link",
         newsOf(1, "<item><Title>t</Title><Description>d</Description><PicUrl>p</PicUrl>"
                   "<Url><![CDATA[]]></Url></item>"),
         false,
         {"W:Articles/item 1: Url empty"}},
        {"news without an item", news(0, 0), false, {"at least 1 article"}},
        // How many articles the follower sees depends on what was pushed.
        {"one article in reply to a message", news(1, 1), false, {}, expecting(PushKind::Message)},
        {"two articles in reply to a message",
         news(2, 2),
         false,
         {"W:link or location message carries 1 article, this one 2"},
         expecting(PushKind::Message)},
        {"an article the platform drops is not judged",
         newsOf(2, kArticle + "<item/>"),
         false,
         {"W:carries 1 article"},
         expecting(PushKind::Message)},
        {"eight articles in reply to an event", news(8, 8), false, {}, expecting(PushKind::Event)},
        {"nine articles in reply to an event",
         news(9, 9),
         false,
         {"W:a news reply carries 1 to 8 articles, this one 9"},
         expecting(PushKind::Event)},
        // How the reply came: its encoding and its time.
        {"gzip-encoded",
         std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xb3\xa9\xc8\xcd", 14),
         false,
         {"Content-Encoding: gzip"},
         encodedAs("gzip")},
        {"identity-encoded", addressed(kText), false, {}, encodedAs("Identity")},
        {"an empty Content-Encoding header", addressed(kText), false, {}, encodedAs("")},
        {"exactly on the deadline", addressed(kText), false, {}, tookMicroseconds(5'000'000)},
        {"past the deadline, and wrongly addressed",
         reply("oOther", "gh_account", "1714036500", kText),
         false,
         {"took 5000.1 ms", "ToUserName is \"oOther\""},
         tookMicroseconds(5'000'100)},
        {"no reply, too late", "", false, {"5-second deadline"}, tookMicroseconds(7'000'000)},
        // A reply never carries a DOCTYPE: refused before any entity in it is expanded.
        {"an entity referenced ten thousand times",
         entityBody(34'000),
         false,
         {"carries a DOCTYPE declaring 1 entity (line 1, column"}},
        {"a DOCTYPE without entities", "<!DOCTYPE xml><xml/>", false, {"carries a DOCTYPE ("}},
        {"an external entity",
         "<!DOCTYPE xml [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><xml>&e;</xml>",
         false,
         {"DOCTYPE declaring 1 entity"}},
        {"an entity nobody declared",
         "<xml><Content>&e;</Content></xml>",
         false,
         {"not well-formed XML"}},
        {"a long prolog",
         "<!--" + std::string(70 * 1024, 'c') + "--><xml/>",
         false,
         {"more than 64 KiB before its first element"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = checkPassiveReply(c.body, c.expected);
        EXPECT_EQ(check.noReply, c.noReply);
        expectFindings(check, c.findings);
    }
}

// What fails a check: an error always, a warning only with --strict. The replies of the
// npm libraries wechat and co-wechat carry CreateTime in milliseconds
// (new Date().getTime()); the platform takes them, and so does the check.
TEST(PassiveReplyCheck, OnlyErrorsFailUnlessStrict) {
    const std::string nodeLibraryText =
        "<xml><ToUserName><![CDATA[oFollower]]></ToUserName><FromUserName><![CDATA[gh_account]]>"
        "</FromUserName><CreateTime>1714036500123</CreateTime><MsgType><![CDATA[text]]>"
        "</MsgType><Content><![CDATA[hi]]></Content></xml>";
    const struct {
        const char* name;
        std::string body;
        PushKind push;
        bool fails;
        bool failsStrict;
    } cases[] = {
        {"a Node library's text reply", nodeLibraryText, PushKind::Message, false, true},
        {"a clean reply", addressed(kText), PushKind::Message, false, false},
        {"two articles to a text message", news(2, 2), PushKind::Message, false, true},
        {"two articles to a short video", news(2, 2), pushKindOf("shortvideo"), false, false},
        {"nine articles to an event", news(9, 9), PushKind::Event, false, true},
        {"an empty Title",
         newsOf(1, "<item><Title/><Description>d</Description><PicUrl>p</PicUrl>"
                   "<Url>u</Url></item>"),
         PushKind::Event, false, true},
        {"a warning beside an error", reply("oOther", "gh_account", "1714036500123", kText),
         PushKind::Message, true, true},
        {"JSON", R"({"msgtype":"text"})", PushKind::Message, true, true},
        {"Content missing", addressed("<MsgType>text</MsgType>"), PushKind::Message, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = checkPassiveReply(c.body, expecting(c.push));
        EXPECT_EQ(check.fails(false), c.fails);
        EXPECT_EQ(check.fails(true), c.failsStrict);
    }
}

// The six kinds of message the documentation names get one article; the rest eight.
TEST(PassiveReplyCheck, ArticleLimitFollowsThePushKind) {
    for (const auto* type : {"text", "image", "voice", "video", "link", "location"}) {
        EXPECT_EQ(articleLimit(pushKindOf(type)), 1) << type;
    }
    for (const auto* type : {"shortvideo", "event"}) {
        EXPECT_EQ(articleLimit(pushKindOf(type)), 8) << type;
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
        expectFindings(check, {"nests elements more than"});
    }
    std::string shallow = "<xml>";
    for (int i = 0; i < 100; ++i) {
        shallow += "<a>";
    }
    const auto shallowCheck = checkPassiveReply(shallow, kExpected);
    // A depth within reason is read as before.
    expectFindings(shallowCheck, {"not well-formed"});
}

TEST(PassiveReplyCheck, ReportsEveryProblemOfOneReply) {
    const auto check = checkPassiveReply(
        "<reply><ToUserName>x</ToUserName><MsgType>text</MsgType></reply>", kExpected);
    expectFindings(check, {"root element", "ToUserName is \"x\"", "FromUserName is missing",
                           "CreateTime is missing", "Content is missing"});
}

// The reader gets the body 16 KiB at a time: a value, and a character within it, cut by
// the end of a piece is read whole, and an error many pieces in still names its line.
TEST(PassiveReplyCheck, ReadsAcrossPieces) {
    const std::string follower = "o\xE4\xBD\xA0\xE5\xA5\xBD"; // o, then two 3-byte characters
    const ReplyExpectation expected{follower, "gh_account", kNow};
    const std::string head = "<xml><!--";
    const std::string open = "--><ToUserName>";
    for (std::size_t at = 16 * 1024 - follower.size(); at <= 16 * 1024; ++at) {
        SCOPED_TRACE(at);
        const std::string body = head + std::string(at - head.size() - open.size(), 'c') + open +
                                 follower + "</ToUserName><FromUserName>gh_account</FromUserName>" +
                                 "<CreateTime>1714036500</CreateTime>" + kText + "</xml>";
        ASSERT_EQ(body.find(follower), at);
        expectFindings(checkPassiveReply(body, expected), {});
    }
    const std::string broken = "<xml>\n" + repeated("<a>x</a>\n", 5000) + "<b></c>\n</xml>";
    expectFindings(checkPassiveReply(broken, kExpected), {"(line 5002, column"});
}

// A finding quotes the server's text, but only a short piece of it, and never half a
// character.
TEST(PassiveReplyCheck, QuotesOnlyAPieceOfTheServersText) {
    const std::string smiley = "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
    const std::string x63(63, 'x');
    const std::string tail(100'000, 'y');
    const struct {
        const char* name;
        std::string body;
        std::string finding;
    } cases[] = {
        {"addressed to a long name", reply(x63 + smiley + tail, "gh_account", "1714036500", kText),
         "ToUserName is \"" + x63 + "\"..."},
        {"a long message type", addressed("<MsgType>" + x63 + "z" + tail + "</MsgType>"),
         "MsgType \"" + x63 + "z\"..."},
        // The reader refuses names over 4,096 characters itself.
        {"a long root name", "<" + tail.substr(0, 4000) + "/>",
         "the root element is <" + tail.substr(0, 64) + ">..."},
        {"an undeclared entity with a long name", "<xml>&" + tail.substr(0, 4000) + ";</xml>",
         "not well-formed XML: Entity '" + tail.substr(0, 64)},
        {"a long time", reply("oFollower", "gh_account", tail, kText),
         "CreateTime \"" + tail.substr(0, 64) + "\"... is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = checkPassiveReply(c.body, kExpected);
        ASSERT_FALSE(check.findings.empty());
        const auto quoting =
            std::find_if(check.findings.begin(), check.findings.end(), [&](const Finding& f) {
                return f.text.find(c.finding) != std::string::npos;
            });
        EXPECT_NE(quoting, check.findings.end()) << check.findings[0].text;
        for (const auto& finding : check.findings) {
            EXPECT_LT(finding.text.size(), 300u) << finding.text.substr(0, 300);
        }
    }
}

// Replies that used to take hundreds of times their size (every entity expanded, a tree of
// every element) take a small multiple of it, and still get their findings.
TEST(PassiveReplyCheck, HostileRepliesTakeMemoryInProportionToTheBody) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory aside on purpose";
#endif
    constexpr std::size_t kBodyCap = 16u << 20; // the HTTP client's
    const std::vector<std::string> bare{"ToUserName is missing", "FromUserName is missing",
                                        "CreateTime is missing", "MsgType is missing"};
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> findings;
    } cases[] = {
        {"one entity referenced over a mebibyte", entityBody(1u << 20), {"DOCTYPE"}},
        {"<a/> up to the body cap", "<xml>" + repeated("<a/>", (kBodyCap - 11) / 4) + "</xml>",
         bare},
        {"text up to the body cap",
         "<xml><Content>" + std::string(kBodyCap - 31, 'x') + "</Content></xml>", bare},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = vantrel::testing::markPeakResident();
        if (!before) {
            GTEST_SKIP() << "this system keeps no peak of resident memory that can be set back";
        }
        const auto check = checkPassiveReply(c.body, kExpected);
        const auto peak = vantrel::testing::peakResidentBytes();
        expectFindings(check, c.findings);
        const auto grown = peak > *before ? peak - *before : 0;
        std::printf("%s: body %zu KiB, peak resident memory grew %zu KiB\n", c.name,
                    c.body.size() / 1024, grown / 1024);
        EXPECT_LE(grown, 3 * c.body.size() + (8u << 20));
    }
}

} // namespace
} // namespace vantrel::platform
