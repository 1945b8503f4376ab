#pragma once
// Server text on a terminal: a reply or a reason phrase can carry ESC, CSI and CR, which a
// terminal obeys, so a hostile server could erase our notices and print its own. What we
// print of a server is made visible instead; what goes to a file or a pipe stays exact.

#include <string>
#include <string_view>

namespace vantrel::cli {

// How the terminal reads bytes above 0x7F. A UTF-8 terminal obeys the C1 controls as the
// code points U+0080..U+009F (two bytes each); one in a single-byte character set obeys
// each byte 0x80..0x9F on its own, 0x9B (CSI) alone starting an escape sequence. A
// Windows console in another code page turns every byte into a character through it, so
// no byte above 0x7F is a control there (and 0x81..0x9F lead GBK's two-byte characters).
enum class TerminalBytes { Utf8, SingleByte, WindowsCodePage };

// Under the current locale (one small file per system).
TerminalBytes terminalBytes();

// For stderr: every control character but tab (C0, DEL and C1) as a visible escape ("\r",
// "\n", "\x1B", "\u009B", or "\x9B" for a lone byte), so one notice stays one line.
std::string visibleControls(std::string_view text, TerminalBytes bytes = terminalBytes());

// For a reply shown on a terminal: the same, except tab and LF, and CR where LF follows,
// which lay out the reply's lines. A CR alone would overwrite the line before it.
std::string terminalSafeReply(std::string_view text, TerminalBytes bytes = terminalBytes());

// Whether the stream is a terminal (one small file per system).
bool isStdoutTerminal();
bool isStderrTerminal();

} // namespace vantrel::cli
