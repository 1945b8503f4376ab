// Windows file replacement, the counterpart of replace_file_posix.cpp: a temporary file
// of the same name pattern in the same folder, WriteFile, FlushFileBuffers, then
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). The file gets a DACL
// that lets its owner alone in (mode 0600 there), whatever DACL it had; whether others
// could read it before is not worked out here, so madePrivate stays false.

#include "settings/replace_file.h"
#include "settings/write_all.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantrel::settings {
namespace {

constexpr std::size_t kUniqueLength = 6; // as mkstemp's six letters and digits
constexpr int kNameAttempts = 100;
// FILETIME counts 100-nanosecond steps.
constexpr ULONGLONG kStaleAfter = 10ULL * 60ULL * 10'000'000ULL; // ten minutes

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

bool isAsciiAlphanumeric(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The temporary files of `file` are named ".<file name>.<six letters or digits>".
std::wstring temporaryPrefix(const std::filesystem::path& file) {
    return L"." + file.filename().wstring() + L".";
}

bool isTemporaryName(std::wstring_view name, std::wstring_view prefix) {
    return name.size() == prefix.size() + kUniqueLength && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       isAsciiAlphanumeric);
}

ULONGLONG ticks(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The user this process runs as; empty when the token cannot be read.
std::vector<unsigned char> currentUserSid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        return {};
    }
    const Handle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(raw, TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) {
        return {};
    }
    return copy;
}

bool ownedBy(const std::filesystem::path& file, PSID user) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const LocalMemory held(descriptor);
    return owner != nullptr && ::EqualSid(owner, user);
}

// A save killed between creating its temporary file and renaming it leaves that file
// behind, with the token in it. The next save removes such files: our own name pattern,
// a plain file, the same owner, and untouched for ten minutes. No lock is needed: see
// replace_file_posix.cpp; here a file still open in a stalled save cannot even be
// deleted, since it was opened without FILE_SHARE_DELETE. Best effort throughout.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::wstring& prefix,
                            PSID user) {
    WIN32_FIND_DATAW found{};
    const std::filesystem::path pattern = folder / (prefix + L"*");
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    FILETIME nowTime{};
    ::GetSystemTimeAsFileTime(&nowTime);
    const ULONGLONG now = ticks(nowTime);
    do {
        const ULONGLONG written = ticks(found.ftLastWriteTime);
        const bool plainFile = (found.dwFileAttributes &
                                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (!plainFile || !isTemporaryName(found.cFileName, prefix) || written > now ||
            now - written < kStaleAfter) {
            continue;
        }
        const std::filesystem::path path = folder / found.cFileName;
        if (ownedBy(path, user)) {
            ::DeleteFileW(path.c_str());
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// A security descriptor whose DACL lets the given user alone in, inheriting nothing.
class OwnerOnly {
public:
    explicit OwnerOnly(PSID user) {
        const DWORD size = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) -
                                              sizeof(DWORD) + ::GetLengthSid(user));
        acl_.resize(size);
        auto* acl = reinterpret_cast<PACL>(acl_.data());
        ready_ = ::InitializeAcl(acl, size, ACL_REVISION) &&
                 ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) &&
                 ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
                 ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        attributes_ = {sizeof(SECURITY_ATTRIBUTES), &descriptor_, FALSE};
    }
    bool ready() const { return ready_; }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

// A fresh file of the pattern, created exclusively; `name` says which.
Handle createTemporary(const std::filesystem::path& folder, const std::wstring& prefix,
                       SECURITY_ATTRIBUTES* security, std::filesystem::path& name) {
    static constexpr std::wstring_view kLetters =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::wstring unique(kUniqueLength, L'0');
        for (auto& letter : unique) {
            letter = kLetters[pick(random)];
        }
        name = folder / (prefix + unique);
        HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE | WRITE_DAC, 0, security,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return Handle(file);
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            return {};
        }
    }
    return {};
}

} // namespace

Replacement replaceFileContents(const std::filesystem::path& file, std::string_view contents) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
        ::GetLastError() != ERROR_PATH_NOT_FOUND) {
        return {};
    }
    std::vector<unsigned char> user = currentUserSid();
    if (user.empty()) {
        return {};
    }

    const std::filesystem::path folder =
        file.parent_path().empty() ? std::filesystem::path(L".") : file.parent_path();
    const std::wstring prefix = temporaryPrefix(file);
    removeStaleTemporaries(folder, prefix, user.data());

    OwnerOnly ownerOnly(user.data());
    if (!ownerOnly.ready()) {
        return {};
    }
    std::filesystem::path temporary;
    Handle out = createTemporary(folder, prefix, ownerOnly.attributes(), temporary);
    if (!out) {
        return {};
    }
    bool ok = writeAll(out.get(), contents) && ::FlushFileBuffers(out.get());
    out.reset(); // closed before it is moved
    ok = ok && ::MoveFileExW(temporary.c_str(), file.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        return {};
    }
    return {.written = true};
}

} // namespace vantrel::settings
