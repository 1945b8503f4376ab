#include "message/reply_decoding.h"
#include "message/system_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vantrel {
namespace {

struct DecodeCase {
    const char* name;
    std::string body;
    std::string shownUtf8; // what the result area shows, written in UTF-8
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class ReplyDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Compared in UTF-8 so the table reads the same whatever the system code page is.
TEST_P(ReplyDecoding, ShowsTheReply) {
    EXPECT_EQ(utf8FromSystem(decodeReplyForDisplay(GetParam().body)), GetParam().shownUtf8);
}

const DecodeCase kDecodeCases[] = {
    {"Empty", "", ""},
    {"Ascii", "success\r\n", "success\r\n"},
    {"OnlyBlanks", " \r\n ", " \r\n "},
    {"ChineseUtf8", "<xml>\xE4\xB8\xAD\xE6\x96\x87</xml>", "<xml>\xE4\xB8\xAD\xE6\x96\x87</xml>"},
#ifndef _WIN32
    // A code page without emoji would show its default character instead.
    {"FourByteEmoji", "ok \xF0\x9F\x98\x80!", "ok \xF0\x9F\x98\x80!"},
#endif
    {"ThreeBytesAtTheEnd", "a\xE2\x82\xAC", "a\xE2\x82\xAC"},
};

INSTANTIATE_TEST_SUITE_P(Decoding, ReplyDecoding, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Bodies that are not UTF-8 come through as they stand, read in the system code page,
// instead of vanishing.
struct RawCase {
    const char* name;
    std::string body;
};

void PrintTo(const RawCase& c, std::ostream* out) {
    *out << c.name;
}

class NotUtf8Reply : public ::testing::TestWithParam<RawCase> {};

TEST_P(NotUtf8Reply, IsShownAsItStands) {
    EXPECT_EQ(decodeReplyForDisplay(GetParam().body), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(Decoding, NotUtf8Reply,
                         ::testing::Values(RawCase{"Gbk", "\xD6\xD0"},
                                           RawCase{"GbkAfterAscii", "result: \xD6\xD0\xCE\xC4"},
                                           RawCase{"TruncatedSequence", "ok \xE4\xB8"},
                                           RawCase{"TruncatedEmoji", "ok \xF0\x9F\x98"},
                                           RawCase{"LoneContinuation", "a\x80z"},
                                           RawCase{"Overlong", "\xC0\xAF"},
                                           RawCase{"Surrogate", "\xED\xA0\x80"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

#ifndef _WIN32
TEST(SystemText, IsUtf8OffWindows) {
    const std::string chinese = "\xE4\xBD\x8D\xE7\xBD\xAE\xE4\xBF\xA1\xE6\x81\xAF";
    EXPECT_EQ(systemFromUtf8(chinese), chinese);
    EXPECT_EQ(utf8FromSystem(chinese), chinese);
}
#endif

} // namespace
} // namespace vantrel
