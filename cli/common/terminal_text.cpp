#include "cli/common/terminal_text.h"

#include <array>

namespace vantrel::cli {

namespace {

void appendEscape(std::string& out, unsigned char c) {
    switch (c) {
    case '\r':
        out += "\\r";
        return;
    case '\n':
        out += "\\n";
        return;
    default:
        break;
    }
    constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                        '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

template <class Keep> std::string escapeControls(std::string_view text, const Keep& keep) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 || c == 0x7F) && !keep(c)) {
            appendEscape(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace

std::string visibleControls(std::string_view text) {
    return escapeControls(text, [](unsigned char c) { return c == '\t'; });
}

std::string terminalSafeReply(std::string_view text) {
    return escapeControls(text,
                          [](unsigned char c) { return c == '\t' || c == '\r' || c == '\n'; });
}

} // namespace vantrel::cli
