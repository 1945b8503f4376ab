// Writing one value: the rest of the file byte for byte, atomic replacement and
// failures, on every system. The POSIX modes, links and a full disk are in
// profile_write_posix_test.cpp; the Windows DACL and sharing in profile_write_win32_test.cpp.

#include "settings/profile_file.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vantrel::settings {
namespace {

using test::TempFolder;

struct WriteCase {
    const char* what;
    std::string before;
    const char* key;
    const char* value;
    std::string after;
};

const WriteCase kWriteCases[] = {
    {"missing file starts the layout", "", "url", "u", "[vantrel]\r\nurl=u\r\n"},
    {"value replaced in place, blanks before it and line ending kept",
     "[vantrel]\nurl = old \nmsg=m\n", "URL", "new", "[vantrel]\nurl =new\nmsg=m\n"},
    {"key added after the last key of its section, before the next section's comments",
     "[vantrel]\r\nurl=u\r\n\r\n; about other\r\n[other]\r\nmsg=o\r\n", "msg", "m",
     "[vantrel]\r\nurl=u\r\nmsg=m\r\n\r\n; about other\r\n[other]\r\nmsg=o\r\n"},
    {"key added right after a header with no keys", "[VANTREL]\r\n\r\n[b]\r\n", "url", "u",
     "[VANTREL]\r\nurl=u\r\n\r\n[b]\r\n"},
    {"section added at the end, a missing final line break supplied", "[other]\r\nx=1", "url", "u",
     "[other]\r\nx=1\r\n[vantrel]\r\nurl=u\r\n"},
    {"new lines follow an LF-only file", "; comment\n[other]\nx=1\n", "url", "u",
     "; comment\n[other]\nx=1\n[vantrel]\nurl=u\n"},
    {"first of repeated sections and keys written", "[vantrel]\r\nurl=1\r\nurl=2\r\n[vantrel]\r\n",
     "url", "u", "[vantrel]\r\nurl=u\r\nurl=2\r\n[vantrel]\r\n"},
    {"byte-order mark kept", "\xEF\xBB\xBF[vantrel]\r\nurl=old\r\n", "url", "u",
     "\xEF\xBB\xBF[vantrel]\r\nurl=u\r\n"},
    {"empty value leaves nothing after \"=\"", "[vantrel]\r\nurl=old\r\n", "url", "",
     "[vantrel]\r\nurl=\r\n"},
    {"value with blanks at its ends stored in quotes", "", "msg", " padded ",
     "[vantrel]\r\nmsg=\" padded \"\r\n"},
};

TEST(ProfileWrite, ChangesOnlyTheLineOfTheKey) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    for (const auto& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        if (!c.before.empty()) {
            test::putFileBytes(file, c.before);
        }
        writeProfileString(file, "vantrel", c.key, c.value);
        EXPECT_EQ(test::fileBytes(file), c.after);
        EXPECT_EQ(readProfileString(file, "vantrel", c.key, "(none)"), c.value);
    }
}

TEST(ProfileWrite, ValuesReadBackExactlyAsWritten) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    for (const std::string value :
         {" leading", "trailing\t", "\"quoted\"", "'single'", "\"", "'", "a\"b'", " ", "\"\"",
          ";not a comment", "[not a section]", "k=v", "\xE4\xBD\xA0\xE5\xA5\xBD \xE4\xB8\x96"}) {
        SCOPED_TRACE(value);
        writeProfileString(file, "vantrel", "msg", value);
        EXPECT_EQ(readProfileString(file, "vantrel", "msg"), value);
    }
}

TEST(ProfileWrite, RefusesTextThatWouldBreakTheFileApart) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    test::putFileBytes(file, "[vantrel]\r\nurl=u\r\n");
    using namespace std::string_literals;
    // A value comes from the user: the failure is the ordinary write error, with the path.
    for (const auto& value : {"a\r\n[other]"s, "a\nb"s, "a\rb"s, "a\0b"s}) {
        SCOPED_TRACE(value);
        try {
            writeProfileString(file, "vantrel", "msg", value);
            ADD_FAILURE() << "no error";
        } catch (const SettingsWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + file.string());
        }
    }
    // Names are the program's own: a bad one is a bug.
    for (const auto& key : {"m=sg"s, ""s, ";msg"s, " msg"s}) {
        SCOPED_TRACE(key);
        EXPECT_THROW(writeProfileString(file, "vantrel", key, "v"), std::invalid_argument);
    }
    EXPECT_THROW(writeProfileString(file, "van]trel", "msg", "v"), std::invalid_argument);
    EXPECT_EQ(test::fileBytes(file), "[vantrel]\r\nurl=u\r\n");
}

TEST(ProfileWrite, UnwritableLocationsRaiseTheErrorWithTheFullPath) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "config.ini");
    for (const auto& file : {folder / "config.ini", std::filesystem::path("/proc/config.ini"),
                             folder / "no-such-folder" / "config.ini"}) {
        SCOPED_TRACE(file);
        try {
            writeProfileString(file, "vantrel", "url", "u");
            ADD_FAILURE() << "no error";
        } catch (const SettingsWriteError& error) {
            // "/proc/..." has no drive on Windows: the message names the one it is on.
            EXPECT_EQ(std::string(error.what()),
                      "Unable to write to " + std::filesystem::absolute(file).string());
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "config.ini"));
}

// A save killed before its rename leaves a temporary file holding the token; the next
// save removes those of its own, but only once nobody can still be writing them. Links
// and other users' files: profile_write_posix_test.cpp.
TEST(ProfileWrite, RemovesItsOwnStaleTemporaryFilesAndNothingElse) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    struct Leftover {
        const char* name;
        std::chrono::minutes age;
        bool folder;
        bool removed;
    };
    using std::chrono::minutes;
    const std::vector<Leftover> leftovers = {
        {".config.ini.Ab3xY9", minutes(11), false, true},
        {".config.ini.000000", minutes(60 * 24 * 30), false, true},
        {".config.ini.Cd4zW8", minutes(9), false, false}, // a save may be under way
        {".config.ini.Ab3xY", minutes(11), false, false},
        {".config.ini.Ab3x-9", minutes(11), false, false},
        {".config.ini.Ab3xY9z", minutes(11), false, false},
        {"config.ini.Ab3xY9", minutes(11), false, false},
        {".other.ini.Ab3xY9", minutes(11), false, false},
        {".config.ini.Ef5vU7", minutes(11), true, false},
    };
    for (const Leftover& l : leftovers) {
        const auto path = folder / l.name;
        if (l.folder) {
            std::filesystem::create_directory(path);
        } else {
            test::putFileBytes(path, "[vantrel]\r\nToken=secret\r\n");
        }
        test::setAge(path, l.age);
    }

    writeProfileString(file, "vantrel", "url", "u");

    for (const Leftover& l : leftovers) {
        EXPECT_EQ(std::filesystem::exists(folder / l.name), !l.removed) << l.name;
    }
    EXPECT_EQ(test::fileBytes(file), "[vantrel]\r\nurl=u\r\n");
}

} // namespace
} // namespace vantrel::settings
