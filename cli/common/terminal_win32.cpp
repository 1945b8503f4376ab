#include "cli/common/terminal_text.h"

#include <io.h>
#include <stdio.h>

namespace vantrel::cli {

bool isStdoutTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

bool isStderrTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

} // namespace vantrel::cli
