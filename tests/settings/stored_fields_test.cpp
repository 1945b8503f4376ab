// The six fields kept in config.ini.

#include "settings/profile_file.h"
#include "settings/stored_fields.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "file_size_limit.h"
#endif

#include <string>

namespace vantrel::settings {
namespace {

using test::TempFolder;

void expectFields(const StoredFields& actual, const StoredFields& expected) {
    EXPECT_EQ(actual.url, expected.url);
    EXPECT_EQ(actual.token, expected.token);
    EXPECT_EQ(actual.fromUserName, expected.fromUserName);
    EXPECT_EQ(actual.toUserName, expected.toUserName);
    EXPECT_EQ(actual.msg, expected.msg);
    EXPECT_EQ(actual.llurl, expected.llurl);
}

TEST(StoredFields, FirstRunFindsNoFileAndLoadsEmptyTexts) {
    TempFolder folder;
    EXPECT_EQ(settingsPathIn(folder.path()), folder / "config.ini");
    expectFields(loadStoredFields(settingsPathIn(folder.path())), StoredFields{});
}

TEST(StoredFields, FirstSaveCreatesTheSectionAndSixKeyLines) {
    TempFolder folder;
    const auto file = settingsPathIn(folder.path());
    saveStoredFields(file, {"http://127.0.0.1:8080/wx", "tok", "oFollower", "gh_account",
                            "\xE4\xBD\xA0\xE5\xA5\xBD", ""});
    EXPECT_EQ(test::fileBytes(file), "[vantrel]\r\n"
                                     "url=http://127.0.0.1:8080/wx\r\n"
                                     "Token=tok\r\n"
                                     "FromUserName=oFollower\r\n"
                                     "ToUserName=gh_account\r\n"
                                     "msg=\xE4\xBD\xA0\xE5\xA5\xBD\r\n"
                                     "llurl=\r\n");
}

TEST(StoredFields, SavedFieldsLoadBackAndASecondSaveReplacesThem) {
    TempFolder folder;
    const auto file = settingsPathIn(folder.path());
    const StoredFields first{
        "http://127.0.0.1/a?x=1",   " token with blanks ",    "\"quoted\"", ";semicolon",
        "\xE4\xB8\xAD\xE6\x96\x87", "http://127.0.0.1/browse"};
    saveStoredFields(file, first);
    expectFields(loadStoredFields(file), first);

    const StoredFields second{"u2", "", "f2", "t2", "m2", "l2"};
    saveStoredFields(file, second);
    expectFields(loadStoredFields(file), second);
    EXPECT_EQ(test::fileBytes(file),
              "[vantrel]\r\nurl=u2\r\nToken=\r\nFromUserName=f2\r\nToUserName=t2\r\nmsg=m2\r\n"
              "llurl=l2\r\n");
}

TEST(StoredFields, SaveKeepsWhatElseTheFileHolds) {
    TempFolder folder;
    const auto file = settingsPathIn(folder.path());
    test::putFileBytes(file, "; kept by hand\n"
                             "[Other]\r\n"
                             "key = v\r\n"
                             "url=not ours\r\n"
                             "; comment\n"
                             "\r\n"
                             "[VANTREL]\n"
                             "URL = old value\r\n"
                             "extra=keep\n"
                             "; trailing comment\r\n"
                             "\n"
                             "[third]\r\n"
                             "x=1");
    saveStoredFields(file, {"u", "t", "f", "to", "m", "l"});
    EXPECT_EQ(test::fileBytes(file), "; kept by hand\n"
                                     "[Other]\r\n"
                                     "key = v\r\n"
                                     "url=not ours\r\n"
                                     "; comment\n"
                                     "\r\n"
                                     "[VANTREL]\n"
                                     "URL =u\r\n"
                                     "extra=keep\n"
                                     "Token=t\n"
                                     "FromUserName=f\n"
                                     "ToUserName=to\n"
                                     "msg=m\n"
                                     "llurl=l\n"
                                     "; trailing comment\r\n"
                                     "\n"
                                     "[third]\r\n"
                                     "x=1");
}

// Windows has no file size limit to fail the third key alone with.
#ifndef _WIN32
TEST(StoredFields, FailedSaveStopsAtTheKeyThatFailed) {
    TempFolder folder;
    const auto file = settingsPathIn(folder.path());
    saveStoredFields(file, {"old-1", "old-2", "old-3", "old-4", "old-5", "old-6"});
    const StoredFields changed{"new-1", "new-2", "a longer third value", "new-4", "new-5", "new-6"};
    try {
        // The first two keys keep the file's size; the third must grow it and cannot.
        test::FileSizeLimit limit(test::fileBytes(file).size());
        saveStoredFields(file, changed);
        ADD_FAILURE() << "no error";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + file.string());
    }
    expectFields(loadStoredFields(file), {"new-1", "new-2", "old-3", "old-4", "old-5", "old-6"});

    saveStoredFields(file, changed); // the next attempt saves everything
    expectFields(loadStoredFields(file), changed);
}
#endif

} // namespace
} // namespace vantrel::settings
