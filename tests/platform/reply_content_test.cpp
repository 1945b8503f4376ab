#include "platform/reply_content.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::platform {
namespace {

std::string reply(const std::string& msgType, const std::string& inner) {
    return "<xml><ToUserName><![CDATA[o]]></ToUserName><FromUserName><![CDATA[g]]>"
           "</FromUserName><CreateTime>1</CreateTime><MsgType><![CDATA[" +
           msgType + "]]></MsgType>" + inner + "</xml>";
}

std::string item(const std::string& n) {
    return "<item><Title><![CDATA[t" + n + "]]></Title><Description>d" + n +
           "</Description><PicUrl><![CDATA[http://127.0.0.1/" + n +
           ".jpg]]></PicUrl><Url><![CDATA[http://127.0.0.1/a" + n + "]]></Url></item>";
}

TEST(ReplyContent, EachKindWithTheTextsItShows) {
    struct Case {
        const char* name;
        std::string xml;
        ReplyKind kind;
        std::string content, mediaId, title, description;
    };
    const Case cases[] = {
        {"nothing", "", ReplyKind::Nothing, "", "", "", ""},
        {"success", "success", ReplyKind::Nothing, "", "", "", ""},
        {"text, split CDATA and an entity",
         reply("text", "<Content><![CDATA[a]]]]><![CDATA[>b]]>&amp;c</Content>"), ReplyKind::Text,
         "a]]>b&c", "", "", ""},
        {"image", reply("image", "<Image><MediaId><![CDATA[m1]]></MediaId></Image>"),
         ReplyKind::Image, "", "m1", "", ""},
        {"voice", reply("voice", "<Voice><MediaId><![CDATA[m2]]></MediaId></Voice>"),
         ReplyKind::Voice, "", "m2", "", ""},
        {"video",
         reply("video", "<Video><MediaId>m3</MediaId><Title>标题</Title>"
                        "<Description>说明</Description></Video>"),
         ReplyKind::Video, "", "m3", "标题", "说明"},
        {"music",
         reply("music", "<Music><Title>歌</Title><Description>d</Description><MusicUrl>u"
                        "</MusicUrl><HQMusicUrl>h</HQMusicUrl><ThumbMediaId>th</ThumbMediaId>"
                        "</Music>"),
         ReplyKind::Music, "", "", "歌", "d"},
        {"a MediaId outside its element is not the image's",
         reply("image", "<MediaId>stray</MediaId>"), ReplyKind::Image, "", "", "", ""},
        {"transfer", reply("transfer_customer_service", ""), ReplyKind::TransferCustomerService, "",
         "", "", ""},
        {"unknown type", reply("markdown", ""), ReplyKind::Unknown, "", "", "", ""},
        {"cut short", "<xml><MsgType>text</MsgType><Content>a", ReplyKind::NotXml, "", "", "", ""},
        {"DOCTYPE",
         "<!DOCTYPE xml [<!ENTITY a \"aaaa\">]><xml><MsgType>text</MsgType><Content>&a;"
         "</Content></xml>",
         ReplyKind::NotXml, "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = readReplyContent(c.xml);
        EXPECT_EQ(content.kind, c.kind);
        EXPECT_EQ(content.content, c.content);
        EXPECT_EQ(content.mediaId, c.mediaId);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.description, c.description);
        EXPECT_EQ(content.problem.empty(), c.kind != ReplyKind::NotXml);
    }
}

TEST(ReplyContent, NewsArticlesInOrderUpToTheReadLimit) {
    const auto two = readReplyContent(reply("news", "<ArticleCount>2</ArticleCount><Articles>" +
                                                        item("1") + item("2") + "</Articles>"));
    ASSERT_EQ(two.kind, ReplyKind::News);
    ASSERT_EQ(two.articles.size(), 2u);
    EXPECT_EQ(two.articles[1].title, "t2");
    EXPECT_EQ(two.articles[1].description, "d2");
    EXPECT_EQ(two.articles[1].picUrl, "http://127.0.0.1/2.jpg");
    EXPECT_EQ(two.articles[1].url, "http://127.0.0.1/a2");

    std::string many;
    for (std::size_t i = 0; i < kMaxReadArticles + 5; ++i) {
        many += item(std::to_string(i));
    }
    const auto over = readReplyContent(reply("news", "<Articles>" + many + "</Articles>"));
    ASSERT_EQ(over.articles.size(), kMaxReadArticles);
    // Items past the limit never spill into the last one kept.
    EXPECT_EQ(over.articles.back().title, "t" + std::to_string(kMaxReadArticles - 1));
}

TEST(ReplyContent, AHugeTextIsCutOnACharacterBoundary) {
    std::string text;
    while (text.size() < kMaxReadText + 10) {
        text += "文";
    }
    // In one piece, and in many CDATA sections that only together pass the limit.
    std::string pieces;
    for (std::size_t at = 0; at < text.size(); at += 3000) {
        pieces += "<![CDATA[" + text.substr(at, 3000) + "]]>";
    }
    for (const auto& inner : {text, pieces}) {
        const auto content = readReplyContent(reply("text", "<Content>" + inner + "</Content>"));
        EXPECT_LE(content.content.size(), kMaxReadText);
        EXPECT_GT(content.content.size(), kMaxReadText - 3);
        EXPECT_EQ(content.content.size() % 3, 0u); // whole three-byte characters only
        EXPECT_EQ(content.content, text.substr(0, content.content.size()));
    }
}

} // namespace
} // namespace vantrel::platform
