#include "cli/common/report_file.h"

#include "message/system_text.h"
#include "platform/user_text.h"

namespace vantrel::cli {

std::optional<std::string> writeReportFile(const std::string& path, std::string_view contents,
                                           const std::string& option) {
    const auto result = replaceReportFile(path, contents);
    const auto shown = utf8FromSystem(path);
    switch (result.failure) {
    case ReportFileFailure::None:
        return std::nullopt;
    case ReportFileFailure::LinkInSharedFolder:
        return translated("ReportFile",
                          "%1: \"%2\" is a symbolic link in a folder others can write to (like "
                          "/tmp), so it is not written; remove the link or choose another "
                          "name")(option, shown);
    case ReportFileFailure::NotAFile:
        return translated("ReportFile", "%1: \"%2\" is not a file, so it is not replaced")(option,
                                                                                           shown);
    case ReportFileFailure::SystemError:
        break;
    }
    return translated("ReportFile", "%1: cannot write \"%2\": %3")(option, shown,
                                                                   utf8FromSystem(result.reason));
}

} // namespace vantrel::cli
