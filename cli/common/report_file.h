#pragma once
// Report files (--junit, --json) often go to a folder others share, such as /tmp, where
// anyone may have planted a symbolic link under the name a CI job will use. A report is
// written to a temporary file beside its name and renamed over it: the rename replaces a
// link instead of writing where it points, and in a shared (sticky) folder a link is
// refused outright. A report is readable by all but writable by its owner only (0644 at
// most, less where the umask says so).

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

enum class ReportFileFailure {
    None,
    LinkInSharedFolder, // a symbolic link under that name in a sticky folder
    NotAFile,           // a folder or a device under that name
    SystemError,        // the system's reason in `reason`
};

struct ReportFileResult {
    ReportFileFailure failure = ReportFileFailure::None;
    std::string reason; // for SystemError, in the system's words
};

// Replaces `path` (system code page) with `contents` (one small file per system).
ReportFileResult replaceReportFile(const std::string& path, std::string_view contents);

// The same, and why not as a message for the user naming `option` ("--junit"); nothing
// when the report was written.
std::optional<std::string> writeReportFile(const std::string& path, std::string_view contents,
                                           const std::string& option);

} // namespace vantrel::cli
