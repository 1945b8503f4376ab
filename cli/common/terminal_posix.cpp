#include "cli/common/terminal_text.h"

#include <cstdlib>
#include <langinfo.h>
#include <string_view>
#include <unistd.h>

namespace vantrel::cli {

// The program has set the locale from the environment (QCoreApplication does). Only an
// 8-bit character set such as ISO-8859-1 makes a terminal read each byte on its own. The
// plain C locale says ASCII, which is no statement about bytes above 0x7F: Qt writes
// UTF-8 there, CI logs are read as UTF-8, and a lone C1 byte is escaped either way.
TerminalBytes terminalBytes() {
    const std::string_view codeset = ::nl_langinfo(CODESET);
    if (codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" ||
        codeset == "ASCII") {
        return TerminalBytes::Utf8;
    }
    return MB_CUR_MAX == 1 ? TerminalBytes::SingleByte : TerminalBytes::Utf8;
}

bool isStdoutTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool isStderrTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace vantrel::cli
