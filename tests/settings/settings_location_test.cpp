// Which config.ini a run uses: beside the executable when its folder is writable, the
// user's own otherwise, with a config.ini beside the executable read as defaults.

#include "settings/profile_file.h"
#include "settings/settings_location.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::settings {
namespace {

using test::TempFolder;

constexpr uid_t kNobody = 65534;

// Root writes into any folder whatever its mode: a read-only folder is only read-only to
// an ordinary user, so as root the row runs with the effective user switched to nobody.
class OrdinaryUser {
public:
    OrdinaryUser() : switched_(::geteuid() == 0) {
        if (switched_ && ::seteuid(kNobody) != 0) {
            throw std::runtime_error("cannot switch the effective user to nobody");
        }
    }
    ~OrdinaryUser() {
        if (switched_ && ::seteuid(0) != 0) {
            std::abort(); // every later test would run with the wrong rights
        }
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    bool switched_;
};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path.string());
    }
    return status.st_mode & 07777;
}

struct LocationCase {
    const char* name;
    bool programFolderWritable;
    const char* besideProgram; // config.ini beside the executable; null for none
    bool userFolderExists;     // $XDG_CONFIG_HOME itself (its "vantrel" never does)
    const char* expectedFile;  // relative to the scratch folder
    const char* expectedDefaults;
    std::string urlBeforeSave; // what a run loads at start
};

void PrintTo(const LocationCase& row, std::ostream* out) {
    *out << row.name;
}

class SettingsLocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationTest, ChoosesOneFileAndKeepsTheProgramFolderUntouched) {
    const auto& row = GetParam();
    TempFolder scratch;
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::all);
    const auto program = scratch / "bin";
    const auto userConfig = scratch / (row.userFolderExists ? "config" : "home/.config");
    std::filesystem::create_directory(program);
    if (row.besideProgram != nullptr) {
        test::putFileBytes(program / "config.ini", row.besideProgram);
    }
    using std::filesystem::perms;
    const perms readOnly = perms::owner_read | perms::owner_exec | perms::group_read |
                           perms::group_exec | perms::others_read | perms::others_exec;
    std::filesystem::permissions(program, row.programFolderWritable ? perms::all : readOnly);
    if (row.userFolderExists) {
        std::filesystem::create_directory(userConfig);
        std::filesystem::permissions(userConfig, std::filesystem::perms::all);
    }
    const std::string programBytes =
        row.besideProgram != nullptr ? test::fileBytes(program / "config.ini") : std::string();

    SettingsLocation location;
    StoredFields loaded;
    StoredFields reloaded;
    {
        // The writable rows run as the same ordinary user: root would make them pass
        // for the wrong reason.
        OrdinaryUser user;
        location = chooseSettingsLocation(program, userConfig);
        loaded = loadStoredFields(location);
        saveStoredFields(location.file,
                         StoredFields{"http://127.0.0.1:9/saved", "saved", "", "", "", ""});
        reloaded = loadStoredFields(location);
    }

    EXPECT_EQ(location.file, scratch / row.expectedFile);
    EXPECT_EQ(location.defaults,
              *row.expectedDefaults ? scratch / row.expectedDefaults : std::filesystem::path());
    EXPECT_EQ(loaded.url, row.urlBeforeSave);
    // After the first save the saved values win, the defaults included.
    EXPECT_EQ(reloaded.url, "http://127.0.0.1:9/saved");
    EXPECT_EQ(reloaded.token, "saved");
    EXPECT_EQ(reloaded.msg, "");
    if (!row.programFolderWritable) {
        // The per-user file and its folder are the user's alone: they hold the token.
        EXPECT_EQ(modeOf(location.file.parent_path()), 0700U);
        EXPECT_EQ(modeOf(location.file), 0600U);
        if (!row.userFolderExists) {
            EXPECT_EQ(modeOf(userConfig), 0700U);
        }
        // Nothing beside the executable was created or changed.
        EXPECT_EQ(row.besideProgram != nullptr, std::filesystem::exists(program / "config.ini"));
        if (row.besideProgram != nullptr) {
            EXPECT_EQ(test::fileBytes(program / "config.ini"), programBytes);
        }
    } else {
        EXPECT_FALSE(std::filesystem::exists(userConfig / "vantrel"));
    }
}

constexpr const char* kShipped = "[vantrel]\r\nurl=http://127.0.0.1:8/shipped\r\nmsg=hi\r\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, SettingsLocationTest,
    testing::Values(
        LocationCase{"WritableFolder", true, nullptr, true, "bin/config.ini", "", ""},
        LocationCase{"WritableFolderWithItsFile", true, kShipped, true, "bin/config.ini", "",
                     "http://127.0.0.1:8/shipped"},
        LocationCase{"ReadOnlyFolder", false, nullptr, true, "config/vantrel/config.ini", "", ""},
        LocationCase{"ReadOnlyFolderWithoutConfigHome", false, nullptr, false,
                     "home/.config/vantrel/config.ini", "", ""},
        LocationCase{"ReadOnlyFolderWithDefaultsBeside", false, kShipped, true,
                     "config/vantrel/config.ini", "bin/config.ini", "http://127.0.0.1:8/shipped"}),
    [](const testing::TestParamInfo<LocationCase>& row) { return std::string(row.param.name); });

TEST(SettingsLocation, DefaultsFillOnlyTheKeysTheUserFileLacks) {
    TempFolder folder;
    test::putFileBytes(folder / "shipped.ini",
                       "[vantrel]\r\nurl=http://127.0.0.1:8/shipped\r\nToken=shipped\r\n"
                       "msg=shipped\r\n");
    // An empty value the user saved is a value, not a missing key.
    test::putFileBytes(folder / "user.ini", "[vantrel]\r\nToken=mine\r\nmsg=\r\n");
    const auto fields =
        loadStoredFields(SettingsLocation(folder / "user.ini", folder / "shipped.ini"));
    EXPECT_EQ(fields.url, "http://127.0.0.1:8/shipped");
    EXPECT_EQ(fields.token, "mine");
    EXPECT_EQ(fields.msg, "");
}

TEST(SettingsLocation, NoUserFolderKeepsTheFileBesideTheExecutable) {
    TempFolder folder;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    const auto location = chooseSettingsLocation(folder.path(), {});
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(location.file, folder / "config.ini");
    EXPECT_TRUE(location.defaults.empty());
}

} // namespace
} // namespace vantrel::settings
