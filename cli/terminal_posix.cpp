#include "cli/terminal_text.h"

#include <langinfo.h>
#include <string_view>
#include <unistd.h>

namespace vantrel::cli {

// The program has set the locale from the environment (QCoreApplication does).
TerminalBytes terminalBytes() {
    const std::string_view codeset = ::nl_langinfo(CODESET);
    return codeset == "UTF-8" || codeset == "utf8" ? TerminalBytes::Utf8
                                                   : TerminalBytes::SingleByte;
}

bool isStdoutTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool isStderrTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace vantrel::cli
