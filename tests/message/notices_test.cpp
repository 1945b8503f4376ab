#include "message/notices.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace vantrel {
namespace {

const std::string kSeparator =
    " - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - "
    "- - - - - - - - - - - - - - - - - - - - - - - - - ";

TEST(Notices, SeparatorIsSixtyOnePairsAndASpace) {
    EXPECT_EQ(kSeparator.size(), 123u);
    EXPECT_EQ(notices::separatorLine(), kSeparator);
}

TEST(Notices, SpecifiedTextsUseFullWidthPunctuation) {
    EXPECT_EQ(notices::kKeywordMissing, "关键字为空，您的信息没有提交，请输入关键字");
    EXPECT_EQ(notices::kEmptyReply, "已提交信息，但返回结果为空！");
    EXPECT_EQ(notices::kServerError, "服务器发生错误！");
    for (auto text : {notices::kKeywordMissing, notices::kMenuEventMissing,
                      notices::kLocationMissing, notices::kEmptyReply, notices::kServerError}) {
        EXPECT_EQ(text.find(','), std::string_view::npos) << text;
        EXPECT_EQ(text.find('!'), std::string_view::npos) << text;
    }
}

struct BlockCase {
    const char* name;
    std::string before;
    std::string after;
};

void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.name;
}

class NoticeBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(NoticeBlock, StartsOnALineOfItsOwn) {
    std::string area = GetParam().before;
    notices::appendNoticeBlock(area, "TEXT");
    EXPECT_EQ(area, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeBlock,
    ::testing::Values(
        BlockCase{"EmptyArea", "", " \r\n" + kSeparator + "\r\nTEXT\r\n \r\n"},
        BlockCase{"BodyWithoutFinalBreak", "body", "body\r\n \r\n" + kSeparator + "\r\nTEXT\r\n "},
        BlockCase{"BodyEndingInCrLf", "body\r\n",
                  "body\r\n \r\n" + kSeparator + "\r\nTEXT\r\n \r\n"},
        BlockCase{"BodyEndingInBareLf", "body\n", "body\n \r\n" + kSeparator + "\r\nTEXT\r\n \r\n"},
        // Two blocks in a row: the second follows the first's final " " line.
        BlockCase{"AfterAnotherBlock", " \r\n" + kSeparator + "\r\nA\r\n \r\n",
                  " \r\n" + kSeparator + "\r\nA\r\n \r\n \r\n" + kSeparator + "\r\nTEXT\r\n \r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Notices, EveryTransportErrorHasItsOwnChineseText) {
    using net::TransportError;
    std::set<std::string> texts;
    for (auto error :
         {TransportError::UnsupportedScheme, TransportError::BadAddress, TransportError::NameLookup,
          TransportError::ConnectionRefused, TransportError::ConnectFailed, TransportError::Timeout,
          TransportError::ConnectionClosed, TransportError::ReplyTooLarge, TransportError::Io,
          TransportError::Tls}) {
        const auto text = notices::transportFailure(error);
        EXPECT_EQ(text.rfind("提交失败：", 0), 0u) << text;
        texts.insert(text);
    }
    texts.insert(notices::transportFailure(TransportError::None));
    EXPECT_EQ(texts.size(), 11u); // no error falls through to another's text
    EXPECT_EQ(notices::transportFailure(TransportError::ConnectionRefused),
              "提交失败：无法连接服务器（连接被拒绝）");
}

} // namespace
} // namespace vantrel
