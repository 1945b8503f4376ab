#include "message/composer.h"
#include "message/message_type.h"
#include "message/system_text.h"
#include "message/xml_text.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel {
namespace {

// Seeds handed out one per reseed, in order; the expected values below were worked
// out by hand from the generator's rule (seed' = seed * 134775813 + 1 mod 2^32,
// r = (seed' * n) >> 32):
//   seed 1          -> seed' 134775814:  n=89 -> 2
//   seed 12345      -> seed' 1655067934: n=89 -> 34, n=8999 -> 3467, n=89999 -> 34681
//   seed 0xFFFFFFFF -> seed' 4160191484: n=89999 -> 87174
PushRandom::SeedSource seedSequence(std::vector<std::uint32_t> seeds) {
    auto next = std::make_shared<std::size_t>(0);
    return [seeds = std::move(seeds), next] { return seeds.at((*next)++ % seeds.size()); };
}

PushValueGenerator::Clock fixedClock(LocalTimeFields time) {
    return [time] { return time; };
}

// The 7th, 14:05:09 -> "07140509" / "140509".
PushValueGenerator fixedGenerator() {
    return PushValueGenerator(fixedClock({7, 14, 5, 9}), seedSequence({1, 12345, 0xFFFFFFFFu}));
}

// Texts that a trimming composer would change, and texts XML must carry escaped.
ComposerFields awkwardFields() {
    ComposerFields fields;
    fields.toUserName = "gh_abc";
    fields.fromUserName = " oUser 1 ";
    fields.content = "\xE4\xBD\xA0\xE5\xA5\xBD ]]> &";
    fields.locationX = "23.1<&";
    fields.locationY = " 113.2";
    return fields;
}

// "位置信息" in the system code page, spelled out byte by byte rather than converted with
// the function the composer uses: UTF-8 off Windows; on Windows, GBK under the simplified
// Chinese code page, UTF-8 under the UTF-8 one.
std::string locationLabelBytes() {
    const std::string utf8 = "\xE4\xBD\x8D\xE7\xBD\xAE\xE4\xBF\xA1\xE6\x81\xAF";
#ifdef _WIN32
    switch (GetACP()) {
    case 936:
        return "\xCE\xBB\xD6\xC3\xD0\xC5\xCF\xA2";
    case 65001:
        return utf8;
    default:
        throw std::runtime_error("no spelled-out label bytes for code page " +
                                 std::to_string(GetACP()));
    }
#else
    return utf8;
#endif
}

const std::string kCommon = "<xml>\r\n"
                            "<ToUserName><![CDATA[gh_abc]]></ToUserName>\r\n"
                            "<FromUserName><![CDATA[ oUser 1 ]]></FromUserName>\r\n"
                            "<CreateTime>0714050912</CreateTime>\r\n";

struct ComposeCase {
    int type;
    std::string expected;
};

void PrintTo(const ComposeCase& c, std::ostream* out) {
    *out << "type " << c.type;
}

class ComposeEveryType : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeEveryType, GivesTheExactBytes) {
    auto values = fixedGenerator();
    EXPECT_EQ(composePushMessage(GetParam().type, awkwardFields(), values), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Composer, ComposeEveryType,
    ::testing::Values(
        ComposeCase{kTextMessage, kCommon +
                                      "<MsgType><![CDATA[text]]></MsgType>\r\n"
                                      "<Content><![CDATA[\xE4\xBD\xA0\xE5\xA5\xBD ]]]]><![CDATA[> "
                                      "&]]></Content>\r\n"
                                      "<MsgId>0714050944681</MsgId>\r\n"
                                      "</xml>"},
        ComposeCase{kMenuClickEvent,
                    kCommon + "<MsgType><![CDATA[event]]></MsgType>\r\n"
                              "<Event><![CDATA[CLICK]]></Event>\r\n"
                              "<EventKey><![CDATA[\xE4\xBD\xA0\xE5\xA5\xBD ]]]]><![CDATA[> "
                              "&]]></EventKey>\r\n"
                              "</xml>"},
        ComposeCase{kSubscribeEvent, kCommon + "<MsgType><![CDATA[event]]></MsgType>\r\n"
                                               "<Event><![CDATA[subscribe]]></Event>\r\n"
                                               "</xml>"},
        ComposeCase{kUnsubscribeEvent, kCommon + "<MsgType><![CDATA[event]]></MsgType>\r\n"
                                                 "<Event><![CDATA[unsubscribe]]></Event>\r\n"
                                                 "</xml>"},
        // Values are drawn in message order: CreateTime, MediaId, MsgId.
        ComposeCase{kImageMessage, kCommon +
                                       "<MsgType><![CDATA[image]]></MsgType>\r\n"
                                       "<PicUrl><![CDATA[\xE4\xBD\xA0\xE5\xA5\xBD ]]]]><![CDATA[> "
                                       "&]]></PicUrl>\r\n"
                                       "<MediaId><![CDATA[1405094467]]></MediaId>\r\n"
                                       "<MsgId>0714050997174</MsgId>\r\n"
                                       "</xml>"},
        ComposeCase{kLocationMessage, kCommon +
                                          "<MsgType><![CDATA[location]]></MsgType>\r\n"
                                          "<Location_X>23.1&lt;&amp;</Location_X>\r\n"
                                          "<Location_Y> 113.2</Location_Y>\r\n"
                                          "<Scale>20</Scale>\r\n"
                                          "<Label><![CDATA[" +
                                          locationLabelBytes() +
                                          "]]></Label>\r\n"
                                          "<MsgId>0714050944681</MsgId>\r\n"
                                          "</xml>"},
        ComposeCase{0, kCommon + "</xml>"}, ComposeCase{7, kCommon + "</xml>"},
        ComposeCase{-1, kCommon + "</xml>"}),
    [](const auto& row) {
        switch (row.param.type) {
        case kTextMessage:
            return std::string("Text");
        case kMenuClickEvent:
            return std::string("MenuClick");
        case kSubscribeEvent:
            return std::string("Subscribe");
        case kUnsubscribeEvent:
            return std::string("Unsubscribe");
        case kImageMessage:
            return std::string("Image");
        case kLocationMessage:
            return std::string("Location");
        default:
            return "UnknownType" + std::to_string(row.index);
        }
    });

// A standard XML reader gets back exactly what was typed, whatever the field holds.
TEST(Composer, EveryFieldReadsBackAsTyped) {
    const std::vector<std::string> texts = {
        "x]]>y", "KEY]]>X", "]]>", "]]]]>>", "a<b&c>d", "&amp; stays literal", "\xE4\xBD\xA0]]>"};
    for (const auto& text : texts) {
        ComposerFields fields{text, text, text, text, text};
        for (const int type : {kTextMessage, kMenuClickEvent, kImageMessage, kLocationMessage}) {
            auto values = fixedGenerator();
            const auto xml = composePushMessage(type, fields, values);
            QXmlStreamReader reader(QByteArray::fromStdString(xml));
            const QStringList fieldElements = {"ToUserName", "FromUserName", "Content",
                                               "EventKey",   "PicUrl",       "Location_X",
                                               "Location_Y"};
            int checked = 0;
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement() && fieldElements.contains(reader.name())) {
                    const auto name = reader.name().toString().toStdString();
                    EXPECT_EQ(reader.readElementText().toStdString(), text)
                        << name << " of type " << type;
                    ++checked;
                }
            }
            EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " in\n" << xml;
            EXPECT_GE(checked, 3) << xml;
        }
    }
}

TEST(XmlText, SplitsCdataEndsAndEscapesBareText) {
    EXPECT_EQ(xml::cdataContent("plain ]] > text"), "plain ]] > text");
    EXPECT_EQ(xml::cdataContent("a]]>b]]>c"), "a]]]]><![CDATA[>b]]]]><![CDATA[>c");
    EXPECT_EQ(xml::cdataSection("]]>"), "<![CDATA[]]]]><![CDATA[>]]>");
    EXPECT_EQ(xml::escapedText("23.1"), "23.1");
    EXPECT_EQ(xml::escapedText("<&>\"'"), "&lt;&amp;&gt;\"'");
}

TEST(Composer, EmptyFieldsLeaveEmptyValues) {
    auto values = fixedGenerator();
    const auto xml = composePushMessage(kTextMessage, ComposerFields{}, values);
    EXPECT_NE(xml.find("<ToUserName><![CDATA[]]></ToUserName>\r\n"), std::string::npos);
    EXPECT_NE(xml.find("<Content><![CDATA[]]></Content>\r\n"), std::string::npos);
}

// The label is the program's own text, sent in the system code page like the fields.
TEST(Composer, LocationLabelIsInTheSystemCodePage) {
    auto values = fixedGenerator();
    const auto xml = composePushMessage(kLocationMessage, ComposerFields{}, values);
    EXPECT_NE(xml.find("<Label><![CDATA[" + locationLabelBytes() + "]]></Label>\r\n"),
              std::string::npos);
}

TEST(PushRandom, StepsTheSeedAndScalesByTheBound) {
    PushRandom random([] { return 12345u; });
    random.setSeed(0);
    EXPECT_EQ(random.draw(89), 0u); // seed' = 1: 89 >> 32
    EXPECT_EQ(random.seed(), 1u);

    random.reseed();
    EXPECT_EQ(random.seed(), 12345u);
    EXPECT_EQ(random.draw(89), 34u);
    EXPECT_EQ(random.seed(), 1655067934u);
    // Without a reseed the sequence continues from the stepped seed.
    EXPECT_EQ(random.draw(89), 25u);
    EXPECT_EQ(random.seed(), 1242767767u);

    random.setSeed(0xFFFFFFFFu); // wraps: seed' = 2^32 - 134775813 + 1
    EXPECT_EQ(random.draw(89999), 87174u);
    EXPECT_EQ(random.seed(), 4160191484u);
}

// 1298181734 * 134775813 + 1 == 0xFFFFFFFF (mod 2^32): the largest draw for every bound.
constexpr std::uint32_t kSeedForLargestDraw = 1298181734u;

struct BoundaryCase {
    const char* name;
    LocalTimeFields time;
    std::uint32_t seed;
    std::string createTime;
    std::string mediaId;
    std::string msgId;
};

void PrintTo(const BoundaryCase& c, std::ostream* out) {
    *out << "day " << c.time.day << " " << c.time.hour << ":" << c.time.minute << ":"
         << c.time.second << " seed " << c.seed;
}

class PushValueBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(PushValueBoundaries, WriteTheTimeAndTheSuffix) {
    const auto& c = GetParam();
    PushValueGenerator values(fixedClock(c.time), [seed = c.seed] { return seed; });
    EXPECT_EQ(values.createTime(), c.createTime);
    EXPECT_EQ(values.mediaId(), c.mediaId);
    EXPECT_EQ(values.msgId(), c.msgId);
}

INSTANTIATE_TEST_SUITE_P(
    PushValues, PushValueBoundaries,
    ::testing::Values(
        // Smallest draw: seed 0 steps to 1, and 1 * n >> 32 is 0.
        BoundaryCase{"SmallestDraw", {1, 0, 0, 5}, 0u, "0100000510", "0000051000", "0100000510000"},
        BoundaryCase{"LargestDraw",
                     {31, 23, 59, 59},
                     kSeedForLargestDraw,
                     "3123595998",
                     "2359599998",
                     "3123595999998"},
        // An afternoon hour on the 24-hour clock, a minute that is not the month.
        BoundaryCase{
            "AfternoonHour", {9, 17, 3, 40}, 1u, "0917034012", "1703401282", "0917034012824"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PushValues, EachValueReadsTheClockItself) {
    int second = 57;
    PushValueGenerator values(
        [&second] {
            return LocalTimeFields{2, 8, 30, second++};
        },
        [] { return 0u; });
    EXPECT_EQ(values.createTime(), "0208305710");
    EXPECT_EQ(values.mediaId(), "0830581000");
    EXPECT_EQ(values.msgId(), "0208305910000");
}

TEST(PushValues, SystemClockAndCounterGiveWellFormedValues) {
    PushValueGenerator values;
    auto allDigits = [](const std::string& s) {
        return s.find_first_not_of("0123456789") == std::string::npos;
    };
    for (int i = 0; i < 200; ++i) {
        const auto createTime = values.createTime();
        const auto mediaId = values.mediaId();
        const auto msgId = values.msgId();
        ASSERT_EQ(createTime.size(), 10u);
        ASSERT_EQ(mediaId.size(), 10u);
        ASSERT_EQ(msgId.size(), 13u);
        ASSERT_TRUE(allDigits(createTime) && allDigits(mediaId) && allDigits(msgId));
        const int createSuffix = std::stoi(createTime.substr(8));
        const int mediaSuffix = std::stoi(mediaId.substr(6));
        const int msgSuffix = std::stoi(msgId.substr(8));
        EXPECT_TRUE(createSuffix >= 10 && createSuffix <= 98) << createTime;
        EXPECT_TRUE(mediaSuffix >= 1000 && mediaSuffix <= 9998) << mediaId;
        EXPECT_TRUE(msgSuffix >= 10000 && msgSuffix <= 99998) << msgId;
        EXPECT_LE(std::stoi(createTime.substr(0, 2)), 31);
        EXPECT_LE(std::stoi(createTime.substr(2, 2)), 23);
        EXPECT_LE(std::stoi(mediaId.substr(0, 2)), 23);
    }
}

} // namespace
} // namespace vantrel
