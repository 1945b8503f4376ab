// The folder checks on Windows: what the settings location is chosen by.

#include "settings/folder_access.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

namespace vantrel::settings {
namespace {

using test::TempFolder;

TEST(FolderAccessWindows, TellsAWritableFolderFromOneThatIsNot) {
    TempFolder folder;
    test::putFileBytes(folder / "a file", "x");
    const std::filesystem::path chinese = folder.path() / L"程序 文件";
    std::filesystem::create_directory(chinese);
    struct Row {
        const char* what;
        std::filesystem::path path;
        bool writable;
    };
    const Row rows[] = {
        {"a folder of the user's", folder.path(), true},
        {"Chinese and spaces", chinese, true},
        {"a missing folder", folder / "missing", false},
        {"a file", folder / "a file", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(folderIsWritable(row.path), row.writable);
    }
    // The check leaves nothing behind in the folder it tried.
    EXPECT_TRUE(std::filesystem::is_empty(chinese));
}

// A folder whose DACL lets the user read but not add files, as Program Files does.
// Wine keeps DACLs but does not enforce them, so there this row cannot be made.
TEST(FolderAccessWindows, AReadOnlyFolderIsNotWritable) {
    TempFolder folder;
    const auto locked = folder / "locked";
    std::filesystem::create_directory(locked);
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;OICI;GRGX;;;WD)", SDDL_REVISION_1, &readOnly, nullptr));
    ASSERT_TRUE(::SetFileSecurityW(locked.c_str(), DACL_SECURITY_INFORMATION, readOnly));
    ::LocalFree(readOnly);
    const auto probe = locked / "probe";
    const HANDLE created = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    const bool enforced = created == INVALID_HANDLE_VALUE;
    if (!enforced) {
        ::CloseHandle(created);
    }

    const bool writable = folderIsWritable(locked);

    // Full rights back, so the temporary folder can be removed.
    PSECURITY_DESCRIPTOR open = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;GA;;;WD)", SDDL_REVISION_1,
                                                           &open, nullptr);
    ::SetFileSecurityW(locked.c_str(), DACL_SECURITY_INFORMATION, open);
    ::LocalFree(open);
    if (!enforced) {
        GTEST_SKIP() << "this system does not enforce folder DACLs (Wine)";
    }
    EXPECT_FALSE(writable);
}

TEST(FolderAccessWindows, CreatesMissingFoldersUnderAPathWithChineseAndSpaces) {
    TempFolder folder;
    const std::filesystem::path nested = folder.path() / L"用户 配置" / L"vantrel 设置";
    EXPECT_TRUE(createPrivateFolder(nested));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_TRUE(createPrivateFolder(nested)) << "a folder already there is as good";

    test::putFileBytes(folder / "a file", "x");
    EXPECT_FALSE(createPrivateFolder(folder / "a file"));
    EXPECT_FALSE(createPrivateFolder(folder / "a file" / "below"));
}

} // namespace
} // namespace vantrel::settings
