#pragma once
// Server text on a terminal: a reply or a reason phrase can carry ESC and CR, which a
// terminal obeys, so a hostile server could erase our notices and print its own. What we
// print of a server is made visible instead; what goes to a file or a pipe stays exact.

#include <string>
#include <string_view>

namespace vantrel::cli {

// For stderr: every control character but tab (C0 and DEL) as a visible escape ("\r",
// "\n", "\x1B"), so one notice stays one line.
std::string visibleControls(std::string_view text);

// For a reply shown on a terminal: ESC and the other C0 controls as visible escapes,
// except tab, CR and LF, which lay out the reply's lines.
std::string terminalSafeReply(std::string_view text);

// Whether the stream is a terminal (one small file per system).
bool isStdoutTerminal();
bool isStderrTerminal();

} // namespace vantrel::cli
