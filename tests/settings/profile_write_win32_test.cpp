// Writing one value, the Windows side: the DACL of a new and of a replaced file, a file
// another program holds open, and a path outside ASCII.

#include "settings/profile_file.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::settings {
namespace {

using test::TempFolder;

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle openFile(const std::filesystem::path& file, DWORD access, DWORD share) {
    return Handle(::CreateFileW(file.c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

// One entry of a DACL: its type, whom it names (as S-1-5-...) and what it grants.
struct Entry {
    BYTE type;
    std::wstring sid;
    ACCESS_MASK mask;
};

struct Dacl {
    bool isProtected = false;
    std::vector<Entry> entries;
    std::string sddl; // the whole of it, for a failure's message
};

// The file's DACL as GetSecurityInfo gives it on an open handle.
Dacl daclOf(const std::filesystem::path& file) {
    const Handle handle = openFile(file, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(handle.get(), INVALID_HANDLE_VALUE);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &acl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    Dacl dacl;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    dacl.isProtected = (control & SE_DACL_PROTECTED) != 0;
    LPSTR sddl = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
        dacl.sddl = sddl;
        ::LocalFree(sddl);
    }
    for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
        void* raw = nullptr;
        ::GetAce(acl, i, &raw);
        const auto* header = static_cast<ACE_HEADER*>(raw);
        // ACCESS_ALLOWED_ACE and ACCESS_DENIED_ACE share one layout.
        const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        LPWSTR text = nullptr;
        ::ConvertSidToStringSidW(const_cast<DWORD*>(&ace->SidStart), &text);
        dacl.entries.push_back({header->AceType, text != nullptr ? text : L"?", ace->Mask});
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return dacl;
}

std::wstring currentUser() {
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    const Handle held(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    LPWSTR text = nullptr;
    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text);
    std::wstring sid = text != nullptr ? text : L"";
    ::LocalFree(text);
    return sid;
}

// Wine keeps a file's DACL only as its Unix mode, and reads back one made from the mode:
// never protected, and always naming SYSTEM beside the owner. There the rows check what
// survives that: nobody else is let in.
bool runsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

constexpr const wchar_t* kLocalSystem = L"S-1-5-18";
constexpr const wchar_t* kEveryone = L"S-1-1-0";

// config.ini holds the token and the EncodingAESKey: whatever a replaced file let others
// do, the save leaves it to its owner alone, as a new one.
void expectOwnerAlone(const std::filesystem::path& file) {
    const Dacl dacl = daclOf(file);
    const std::wstring user = currentUser();
    if (!runsUnderWine()) {
        EXPECT_TRUE(dacl.isProtected) << "the folder's entries are inherited: " << dacl.sddl;
        EXPECT_EQ(dacl.entries.size(), 1u) << dacl.sddl;
    }
    bool ownerHasAll = false;
    for (const Entry& entry : dacl.entries) {
        EXPECT_EQ(entry.type, ACCESS_ALLOWED_ACE_TYPE) << dacl.sddl;
        EXPECT_TRUE(entry.sid == user || (runsUnderWine() && entry.sid == kLocalSystem))
            << dacl.sddl;
        // Stored as given or mapped to the file's own rights, either way everything.
        ownerHasAll = ownerHasAll ||
                      (entry.sid == user && (entry.mask == GENERIC_ALL ||
                                             (entry.mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS));
    }
    EXPECT_TRUE(ownerHasAll) << dacl.sddl;
}

TEST(ProfileWriteWindows, ANewFileLetsItsOwnerAloneIn) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    writeProfileString(file, "vantrel", "Token", "secret");
    expectOwnerAlone(file);
}

TEST(ProfileWriteWindows, AReplacedFileThatLetEveryoneInIsItsOwnersAloneAfterASave) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    test::putFileBytes(file, "[vantrel]\r\nurl=old\r\n");
    // As a copy made by hand may be: everyone may change it.
    PSECURITY_DESCRIPTOR chosen = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        (L"D:P(A;;FA;;;" + currentUser() + L")(A;;FA;;;WD)").c_str(), SDDL_REVISION_1, &chosen,
        nullptr));
    ASSERT_TRUE(::SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, chosen));
    ::LocalFree(chosen);
    const Dacl before = daclOf(file);
    ASSERT_TRUE(std::any_of(before.entries.begin(), before.entries.end(), [](const Entry& entry) {
        return entry.sid == kEveryone;
    })) << before.sddl;

    writeProfileString(file, "vantrel", "url", "new");

    EXPECT_EQ(test::fileBytes(file), "[vantrel]\r\nurl=new\r\n");
    expectOwnerAlone(file);
}

std::ptrdiff_t entriesIn(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
}

// An editor or a backup program that opened config.ini without FILE_SHARE_DELETE keeps
// it from being replaced: the save fails as any write does, and leaves nothing behind.
TEST(ProfileWriteWindows, AFileHeldOpenWithoutShareDeleteFailsTheSaveCleanly) {
    TempFolder folder;
    const auto file = folder / "config.ini";
    const std::string previous = "[vantrel]\r\nurl=old\r\n";
    test::putFileBytes(file, previous);
    {
        const Handle held = openFile(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
        EXPECT_THROW(writeProfileString(file, "vantrel", "url", "new"), SettingsWriteError);
    }
    EXPECT_EQ(test::fileBytes(file), previous);
    EXPECT_EQ(entriesIn(folder.path()), 1) << "a temporary file was left behind";

    writeProfileString(file, "vantrel", "url", "new"); // closed again: the save goes through
    EXPECT_EQ(test::fileBytes(file), "[vantrel]\r\nurl=new\r\n");
}

TEST(ProfileWriteWindows, APathWithChineseAndSpacesIsWrittenWhereItSays) {
    TempFolder folder;
    const std::filesystem::path place = folder.path() / L"我的 设置" / L"vantrel 配置";
    std::filesystem::create_directories(place);
    const auto file = place / L"config 副本.ini";

    writeProfileString(file, "vantrel", "msg", "\xE4\xBD\xA0\xE5\xA5\xBD");
    writeProfileString(file, "vantrel", "url", "u");

    EXPECT_EQ(readProfileString(file, "vantrel", "msg"), "\xE4\xBD\xA0\xE5\xA5\xBD");
    EXPECT_EQ(test::fileBytes(file), "[vantrel]\r\nmsg=\xE4\xBD\xA0\xE5\xA5\xBD\r\nurl=u\r\n");
    EXPECT_EQ(entriesIn(place), 1);
}

} // namespace
} // namespace vantrel::settings
