#include "platform/reply_elements.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace vantrel::platform {
namespace {

std::vector<std::string> textsAt(const ReplyElements& read, std::string_view path) {
    std::vector<std::string> texts;
    for (const auto* element : read.at(path)) {
        texts.push_back(element->text);
    }
    return texts;
}

TEST(ReplyElements, ElementsByPathInDocumentOrder) {
    const auto read = readReplyElements(
        "<xml><ToUserName><![CDATA[oF]]></ToUserName><MsgType>news</MsgType>"
        "<ArticleCount>2</ArticleCount><Articles>"
        "<item><Title><![CDATA[一 & <one>]]></Title><Url>http://x/?a=1&amp;b=2</Url></item>"
        "<item><Title>two</Title></item></Articles>"
        "<Image><MediaId>m</MediaId></Image></xml>");
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.rootName, "xml");
    EXPECT_EQ(textsAt(read, "Articles/item/Title"),
              (std::vector<std::string>{"一 & <one>", "two"}));
    EXPECT_EQ(read.at("Articles/item").size(), 2u);
    EXPECT_EQ(read.first("Articles/item/Url")->text, "http://x/?a=1&b=2");
    EXPECT_EQ(read.first("Image/MediaId")->text, "m");
    EXPECT_EQ(read.first("MsgType")->text, "news");
    // A name is found only at its full path.
    EXPECT_EQ(read.first("Title"), nullptr);
    EXPECT_EQ(read.first("MediaId"), nullptr);
}

TEST(ReplyElements, HostileRepliesAreRefusedBeforeAnythingIsExpanded) {
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE xml [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                               "<xml><Content>&c;&c;&c;&c;</Content></xml>";
    std::string deep;
    for (int i = 0; i < 100; ++i) {
        deep += "<a>";
    }
    const struct {
        const char* name;
        std::string xml;
        const char* error;
    } cases[] = {
        {"entity expansion", laughs, "DOCTYPE"},
        {"external entity",
         "<!DOCTYPE xml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><xml><Content>&x;</Content>"
         "</xml>",
         "DOCTYPE"},
        {"undeclared entity", "<xml><Content>&x;</Content></xml>", "line 1"},
        {"not XML", "Welcome!", "not well-formed"},
        {"cut short", "<xml><Content>hi</Content>", "not well-formed"},
        {"nested too deep", "<xml>" + deep, "nests elements more than"},
    };
    for (const auto& c : cases) {
        const auto read = readReplyElements(c.xml);
        ASSERT_TRUE(read.error.has_value()) << c.name;
        EXPECT_NE(read.error->find(c.error), std::string::npos) << c.name << ": " << *read.error;
        for (const auto& element : read.elements) {
            EXPECT_EQ(element.text.find("aaaaaaaaaa"), std::string::npos) << c.name;
        }
    }
}

TEST(ReplyElements, WhatIsKeptHasABound) {
    // Three-byte characters, so the cut falls inside one unless it is made with care.
    std::string long_;
    for (std::size_t i = 0; i < kMaxElementTextBytes / 3 + 10; ++i) {
        long_ += "字";
    }
    std::string many;
    for (std::size_t i = 0; i < kMaxKeptElements + 10; ++i) {
        many += "<i>x</i>";
    }
    const auto read =
        readReplyElements("<xml><Content><![CDATA[" + long_ + "]]></Content>" + many + "</xml>");
    ASSERT_FALSE(read.error) << *read.error;
    const auto* content = read.first("Content");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->cut);
    EXPECT_LE(content->text.size(), kMaxElementTextBytes);
    EXPECT_GT(content->text.size(), kMaxElementTextBytes - 3);
    EXPECT_EQ(QString::fromUtf8(content->text).toUtf8().toStdString(), content->text)
        << "the kept text ends inside a character";
    EXPECT_EQ(read.elements.size(), kMaxKeptElements);
    EXPECT_TRUE(read.elementsDropped);

    const auto exact = readReplyElements("<xml><Content>" + std::string(kMaxElementTextBytes, 'a') +
                                         "</Content></xml>");
    EXPECT_FALSE(exact.first("Content")->cut);
}

TEST(ReplyElements, NoReplyIsAnEmptyBodyOrSuccess) {
    EXPECT_TRUE(isNoReply(""));
    EXPECT_TRUE(isNoReply("success"));
    EXPECT_FALSE(isNoReply(" success"));
    EXPECT_FALSE(isNoReply("<xml/>"));
}

} // namespace
} // namespace vantrel::platform
