#include "cli/common/terminal_text.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace vantrel::cli {

// The console decodes what it is given in its output code page.
TerminalBytes terminalBytes() {
    return ::GetConsoleOutputCP() == CP_UTF8 ? TerminalBytes::Utf8 : TerminalBytes::WindowsCodePage;
}

bool isStdoutTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool isStderrTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

} // namespace vantrel::cli
