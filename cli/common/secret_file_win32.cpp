#include "cli/common/secret_file.h"

#include <windows.h>

#include <aclapi.h>

namespace vantrel::cli {

namespace {

// The groups that stand for other users: everyone, every signed-in user, every local user.
bool isEveryoneGroup(PSID sid) {
    for (const auto type : {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid}) {
        if (::IsWellKnownSid(sid, type)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool othersMayRead(const std::filesystem::path& file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool open = dacl == nullptr; // no access list: anyone may do anything
    constexpr ACCESS_MASK kReading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    for (DWORD index = 0; !open && index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(dacl, index, &entry)) {
            continue;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        open = (allowed->Mask & kReading) != 0 && isEveryoneGroup(&allowed->SidStart);
    }
    ::LocalFree(descriptor);
    return open;
}

} // namespace vantrel::cli
