// Writing one value, the POSIX side: the file's mode, a write that fails for want of
// room, and a settings file that is a symbolic link.

#include "file_size_limit.h"
#include "settings/profile_file.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(ProfileWrite, NewFileIsOwnerOnlyAndAnExistingFileKeepsItsMode) {
    TempFolder folder;
    const auto created = folder / "created.ini";
    const mode_t previousMask = ::umask(0); // the file's mode must not depend on the umask
    writeProfileString(created, "vantrel", "Token", "secret");
    ::umask(previousMask);
    EXPECT_EQ(permissionsOf(created), 0600u);

    for (const mode_t mode : {0644u, 0640u, 0604u}) {
        SCOPED_TRACE(mode);
        const auto existing = folder / "existing.ini";
        test::putFileBytes(existing, "[vantrel]\r\n");
        ASSERT_EQ(::chmod(existing.c_str(), mode), 0);
        writeProfileString(existing, "vantrel", "Token", "secret");
        EXPECT_EQ(permissionsOf(existing), mode);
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
