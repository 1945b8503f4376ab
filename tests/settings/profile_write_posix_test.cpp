// Writing one value, the POSIX side: the file's mode, a write that fails for want of
// room, and a settings file that is a symbolic link.

#include "file_size_limit.h"
#include "settings/profile_file.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <string>

namespace vantrel::settings {
namespace {

using test::TempFolder;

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

// The stale-file clean-up leaves alone what is not its own plain file: a link of its name
// pattern, and another user's file in a shared folder, however old.
TEST(ProfileWrite, StaleCleanUpLeavesLinksAndOtherUsersFilesAlone) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    const auto link = folder / ".config.ini.Gh6tS6";
    test::putFileBytes(folder / "target", "x");
    std::filesystem::create_symlink(folder / "target", link);
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    // Only root can make another user's file here.
    const auto foreign = folder / ".config.ini.Ij7rQ5";
    const bool makesForeign = ::geteuid() == 0;
    if (makesForeign) {
        test::putFileBytes(foreign, "theirs");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        std::filesystem::last_write_time(foreign, std::filesystem::file_time_type::clock::now() -
                                                      std::chrono::minutes(60));
    }

    writeProfileString(file, "vantrel", "url", "u");

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::exists(foreign), makesForeign);
}

} // namespace
} // namespace vantrel::settings
