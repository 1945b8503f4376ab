#include "cli/common/terminal_text.h"

#include <unistd.h>

namespace vantrel::cli {

bool isStdoutTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool isStderrTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace vantrel::cli
