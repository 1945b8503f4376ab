// Report files and secret files as each system keeps them: the same cases on Linux and,
// built with MinGW-w64, under Wine.

#include "cli/common/report_file.h"
#include "cli/common/secret_file.h"
#include "settings/replace_file.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#else
#include <sys/stat.h>
#endif

namespace {

using vantrel::cli::replaceReportFile;
using vantrel::cli::ReportFileFailure;
using vantrel::settings::test::fileBytes;
using vantrel::settings::test::TempFolder;

std::ptrdiff_t entriesIn(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
}

TEST(ReportFile, AReportIsWrittenAndReplacedWholeWithNothingLeftBeside) {
    TempFolder folder;
    const auto report = folder / "junit.xml";
    ASSERT_EQ(replaceReportFile(report.string(), "<first/>").failure, ReportFileFailure::None);
    EXPECT_EQ(fileBytes(report), "<first/>");
    // A later run's report is shorter: nothing of the old one may remain.
    ASSERT_EQ(replaceReportFile(report.string(), "<b/>").failure, ReportFileFailure::None);
    EXPECT_EQ(fileBytes(report), "<b/>");
    EXPECT_EQ(entriesIn(folder.path()), 1);
}

TEST(ReportFile, WhatCannotBeAReportIsRefusedAndLeftAsItWas) {
    TempFolder folder;
    const auto taken = folder / "report";
    std::filesystem::create_directory(taken);
    EXPECT_EQ(replaceReportFile(taken.string(), "{}").failure, ReportFileFailure::NotAFile);
    EXPECT_TRUE(std::filesystem::is_directory(taken));

    const auto result = replaceReportFile((folder / "missing" / "r.json").string(), "{}");
    EXPECT_EQ(result.failure, ReportFileFailure::SystemError);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(entriesIn(folder.path()), 1);
}

// Lets everyone read `file`, as a secret copied with the system's defaults may.
void letEveryoneRead(const std::filesystem::path& file) {
#ifdef _WIN32
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1, &open, nullptr));
    ASSERT_TRUE(::SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, open));
    ::LocalFree(open);
#else
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
#endif
}

TEST(SecretFile, OthersMayReadFollowsWhoTheFileLetsIn) {
    TempFolder folder;
    const auto secret = folder / "token";
    // The settings' own save leaves a file to its owner alone.
    ASSERT_TRUE(vantrel::settings::replaceFileContents(secret, "t0ken\n").written);
    EXPECT_FALSE(vantrel::cli::othersMayRead(secret));
    letEveryoneRead(secret);
    EXPECT_TRUE(vantrel::cli::othersMayRead(secret));
}

} // namespace
