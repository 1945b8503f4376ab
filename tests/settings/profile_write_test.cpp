// Writing one value: the rest of the file byte for byte, atomic replacement, permissions
// and failures.

#include "settings/profile_file.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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

mode_t permissionsOf(const std::filesystem::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// The file holds the token and the EncodingAESKey: whatever mode it had, or the umask
// says, it is its owner's alone after a save, and the first save that tightens it says so.
TEST(ProfileWrite, TheFileIsOwnerOnlyAfterASaveWhateverItsModeWas) {
    TempFolder folder;
    const auto created = folder / "created.ini";
    const mode_t previousMask = ::umask(0); // the file's mode must not depend on the umask
    ::testing::internal::CaptureStderr();
    writeProfileString(created, "vantrel", "Token", "secret");
    ::umask(previousMask);
    EXPECT_EQ(permissionsOf(created), 0600u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    for (const mode_t mode : {0644u, 0640u, 0604u, 0666u, 0400u}) {
        SCOPED_TRACE(mode);
        const auto existing = folder / "existing.ini";
        test::putFileBytes(existing, "[vantrel]\r\n");
        ASSERT_EQ(::chmod(existing.c_str(), mode), 0);
        ::testing::internal::CaptureStderr();
        writeProfileString(existing, "vantrel", "Token", "secret");
        writeProfileString(existing, "vantrel", "EncodingAESKey", "key");
        const auto said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(permissionsOf(existing), 0600u);
        EXPECT_EQ(test::fileBytes(existing), "[vantrel]\r\nToken=secret\r\nEncodingAESKey=key\r\n");
        if ((mode & 077) != 0) {
            // One line, naming the file, for the first of the two saves only.
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(existing.string()), std::string::npos) << said;
            EXPECT_NE(said.find("0600"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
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
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + file.string());
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "config.ini"));
}

TEST(ProfileWrite, FailedWriteLeavesThePreviousFileAsItWas) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    const std::string previous = "; mine\r\n[other]\r\nkeep=1\r\n[vantrel]\r\nurl=old\r\n";
    test::putFileBytes(file, previous);
    {
        // Room for the old contents only: the longer new file cannot be written.
        test::FileSizeLimit limit(previous.size());
        EXPECT_THROW(writeProfileString(file, "vantrel", "url", "a-longer-value"),
                     SettingsWriteError);
    }
    EXPECT_EQ(test::fileBytes(file), previous);
    // No half-written temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ProfileWrite, LinkedFileIsUpdatedThroughTheLink) {
    TempFolder folder;
    const auto real = folder / "real.ini";
    const auto link = folder / "config.ini";
    test::putFileBytes(real, "[vantrel]\r\nurl=old\r\n");
    std::filesystem::create_symlink(real, link);
    writeProfileString(link, "vantrel", "url", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::fileBytes(real), "[vantrel]\r\nurl=new\r\n");
}

// A save killed before its rename leaves a temporary file holding the token; the next
// save removes those of its own, but only once nobody can still be writing them.
TEST(ProfileWrite, RemovesItsOwnStaleTemporaryFilesAndNothingElse) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    enum class Kind { File, Folder, Link };
    struct Leftover {
        const char* name;
        std::chrono::minutes age;
        Kind kind;
        bool removed;
    };
    using std::chrono::minutes;
    const std::vector<Leftover> leftovers = {
        {".config.ini.Ab3xY9", minutes(11), Kind::File, true},
        {".config.ini.000000", minutes(60 * 24 * 30), Kind::File, true},
        {".config.ini.Cd4zW8", minutes(9), Kind::File, false}, // a save may be under way
        {".config.ini.Ab3xY", minutes(11), Kind::File, false},
        {".config.ini.Ab3x-9", minutes(11), Kind::File, false},
        {".config.ini.Ab3xY9z", minutes(11), Kind::File, false},
        {"config.ini.Ab3xY9", minutes(11), Kind::File, false},
        {".other.ini.Ab3xY9", minutes(11), Kind::File, false},
        {".config.ini.Ef5vU7", minutes(11), Kind::Folder, false},
        {".config.ini.Gh6tS6", minutes(11), Kind::Link, false},
    };
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const Leftover& l : leftovers) {
        const auto path = folder / l.name;
        if (l.kind == Kind::Folder) {
            std::filesystem::create_directory(path);
        } else if (l.kind == Kind::Link) {
            test::putFileBytes(folder / "target", "x");
            std::filesystem::create_symlink(folder / "target", path);
        } else {
            test::putFileBytes(path, "[vantrel]\r\nToken=secret\r\n");
        }
        if (l.kind != Kind::Link) {
            std::filesystem::last_write_time(path, now - l.age);
        } else {
            const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    // Another user's file in a shared folder is not ours, however old (only root can
    // make one here).
    const auto foreign = folder / ".config.ini.Ij7rQ5";
    const bool makesForeign = ::geteuid() == 0;
    if (makesForeign) {
        test::putFileBytes(foreign, "theirs");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        std::filesystem::last_write_time(foreign, now - minutes(60));
    }

    writeProfileString(file, "vantrel", "url", "u");

    for (const Leftover& l : leftovers) {
        EXPECT_EQ(std::filesystem::symlink_status(folder / l.name).type() ==
                      std::filesystem::file_type::not_found,
                  l.removed)
            << l.name;
    }
    EXPECT_EQ(std::filesystem::exists(foreign), makesForeign);
    EXPECT_EQ(test::fileBytes(file), "[vantrel]\r\nurl=u\r\n");
}

} // namespace
} // namespace vantrel::settings
