// Windows report file replacement; report_file_posix.cpp is its POSIX counterpart.
// Windows has no sticky folders: each user's temporary folder is their own, so a link
// under the report's name is replaced like a file.

#include "cli/common/report_file.h"
#include "settings/write_all.h"

#include <windows.h>

#include <string>

namespace vantrel::cli {

namespace {

ReportFileResult systemError(DWORD error) {
    char text[512] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         0, text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return {ReportFileFailure::SystemError, reason};
}

} // namespace

ReportFileResult replaceReportFile(const std::string& path, std::string_view contents) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {ReportFileFailure::NotAFile, {}};
    }
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = path + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                    std::to_string(attempt) + ".tmp";
        file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return systemError(::GetLastError());
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return systemError(ERROR_FILE_EXISTS);
    }
    const bool written = settings::writeAll(file, contents);
    DWORD error = written ? 0 : ::GetLastError();
    ::CloseHandle(file);
    // MoveFileEx replaces a link at `path` itself, never the file it points to.
    if (error == 0 && !::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = ::GetLastError();
    }
    if (error != 0) {
        ::DeleteFileA(temporary.c_str());
        return systemError(error);
    }
    return {};
}

} // namespace vantrel::cli
