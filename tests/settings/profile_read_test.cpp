// Reading values the way the Windows profile functions read them.

#include "settings/profile_file.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::settings {
namespace {

using test::TempFolder;
using namespace std::string_literals;

struct ReadCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
};

// The fallback "(none)" marks a lookup that found nothing.
const ReadCase kReadCases[] = {
    {"plain, CR LF", "[vantrel]\r\nurl=http://127.0.0.1/wx\r\n", "vantrel", "url",
     "http://127.0.0.1/wx"},
    {"LF only", "[vantrel]\nurl=a\nmsg=b\n", "vantrel", "msg", "b"},
    {"no final line break", "[vantrel]\r\nmsg=last", "vantrel", "msg", "last"},
    {"section and key in another case", "[VanTrel]\r\nTOKEN=t\r\n", "vantrel", "Token", "t"},
    {"blanks around names and value", "  [  vantrel  ]  \r\n \t Token \t=  a b \t\r\n", "vantrel",
     "Token", "a b"},
    {"double quotes removed", "[vantrel]\r\nmsg=\"  spaced  \"\r\n", "vantrel", "msg",
     "  spaced  "},
    {"single quotes removed", "[vantrel]\r\nmsg='x'\r\n", "vantrel", "msg", "x"},
    {"quotes that do not match stay", "[vantrel]\r\nmsg=\"x'\r\n", "vantrel", "msg", "\"x'"},
    {"a lone quote stays", "[vantrel]\r\nmsg=\"\r\n", "vantrel", "msg", "\""},
    {"only one pair removed", "[vantrel]\r\nmsg=\"\"x\"\"\r\n", "vantrel", "msg", "\"x\""},
    {"empty value is no default", "[vantrel]\r\nmsg=\r\n", "vantrel", "msg", ""},
    {"\"=\" inside the value", "[vantrel]\r\nurl=http://h/?a=b\r\n", "vantrel", "url",
     "http://h/?a=b"},
    {"comment line is no key", "[vantrel]\r\n;msg=commented\r\nmsg=real\r\n", "vantrel", "msg",
     "real"},
    {"indented comment", "[vantrel]\r\n  ; msg=commented\r\n", "vantrel", "msg", "(none)"},
    {"first of repeated keys", "[vantrel]\r\nmsg=first\r\nMSG=second\r\n", "vantrel", "msg",
     "first"},
    {"first of repeated sections", "[vantrel]\r\nmsg=a\r\n[vantrel]\r\nmsg=b\r\n", "vantrel", "msg",
     "a"},
    {"a later repeated section is not read", "[vantrel]\r\nmsg=a\r\n[vantrel]\r\nurl=u\r\n",
     "vantrel", "url", "(none)"},
    {"key of another section", "[other]\r\nurl=x\r\n[vantrel]\r\nmsg=m\r\n", "vantrel", "url",
     "(none)"},
    {"key before any section", "url=x\r\n[vantrel]\r\n", "vantrel", "url", "(none)"},
    {"line without \"=\"", "[vantrel]\r\nurl\r\n", "vantrel", "url", "(none)"},
    {"header without \"]\"", "[vantrel\r\nurl=x\r\n", "vantrel", "url", "(none)"},
    {"byte-order mark before the header", "\xEF\xBB\xBF[vantrel]\r\nurl=x\r\n", "vantrel", "url",
     "x"},
    {"value ends at a NUL byte", "[vantrel]\r\nmsg=ab\0cd\r\n"s, "vantrel", "msg", "ab"},
    {"8-bit text unchanged", "[vantrel]\r\nmsg=\xE4\xBD\xA0\xE5\xA5\xBD\r\n", "vantrel", "msg",
     "\xE4\xBD\xA0\xE5\xA5\xBD"},
};

TEST(ProfileRead, FollowsTheProfileConventions) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(c.what);
        test::putFileBytes(file, c.file);
        EXPECT_EQ(readProfileString(file, c.section, c.key, "(none)"), c.expected);
    }
}

TEST(ProfileRead, GivesTheDefaultWhenThereIsNothingToRead) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "config.ini");
    test::putFileBytes(folder / "empty.ini", "");
    for (const auto& file : {folder / "missing.ini", folder / "no-folder" / "config.ini",
                             folder / "config.ini", folder / "empty.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readProfileString(file, "vantrel", "url", "(none)"), "(none)");
        EXPECT_EQ(readProfileString(file, "vantrel", "url"), "");
    }
}

TEST(ProfileRead, CutsLongValuesTo2047BytesWithoutSplittingACharacter) {
    const std::string twoBytes = "\xC3\xA9";          // é
    const std::string threeBytes = "\xE4\xB8\xAD";    // 中
    const std::string fourBytes = "\xF0\x9F\x98\x80"; // 😀
    struct CutCase {
        const char* what;
        std::string value;
        std::string expected;
    };
    const CutCase cases[] = {
        {"exactly 2047 bytes", std::string(2047, 'a'), std::string(2047, 'a')},
        {"3000 bytes", std::string(3000, 'a'), std::string(2047, 'a')},
        {"quoted long value", '"' + std::string(3000, 'q') + '"', std::string(2047, 'q')},
        {"two-byte character across the limit", std::string(2046, 'a') + twoBytes + "tail",
         std::string(2046, 'a')},
        {"three-byte character across the limit", std::string(2045, 'a') + threeBytes + "tail",
         std::string(2045, 'a')},
        {"three-byte character ending at the limit", std::string(2044, 'a') + threeBytes + "tail",
         std::string(2044, 'a') + threeBytes},
        {"four-byte character across the limit", std::string(2044, 'a') + fourBytes + "tail",
         std::string(2044, 'a')},
        {"stray continuation bytes cut as bytes", std::string(2040, 'a') + std::string(20, '\x80'),
         std::string(2040, 'a') + std::string(7, '\x80')},
    };
    TempFolder folder;
    const auto file = folder / "config.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::putFileBytes(file, "[vantrel]\r\nmsg=" + c.value + "\r\nurl=after\r\n");
        EXPECT_EQ(readProfileString(file, "vantrel", "msg"), c.expected);
        EXPECT_EQ(readProfileString(file, "vantrel", "url"), "after");
    }
}

} // namespace
} // namespace vantrel::settings
