#include "cli/common/terminal_text.h"

#include <array>

namespace vantrel::cli {

namespace {

constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                    '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

void appendByteEscape(std::string& out, unsigned char c) {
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
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

bool isC0OrDel(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool isC1(unsigned char c) {
    return c >= 0x80 && c <= 0x9F;
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (length == 0 || text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            return 0;
        }
    }
    const auto second = static_cast<unsigned char>(text[1]);
    // Overlong forms, surrogates and code points above U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

// `keep` says which C0 controls stay as they are, given the text after them.
template <class Keep>
std::string escapeControls(std::string_view text, TerminalBytes bytes, const Keep& keep) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        if (c < 0x80) {
            if (isC0OrDel(c) && !keep(c, text.substr(1))) {
                appendByteEscape(out, c);
            } else {
                out += text.front();
            }
            text.remove_prefix(1);
            continue;
        }
        if (bytes == TerminalBytes::WindowsCodePage) {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        if (bytes == TerminalBytes::SingleByte) {
            // Each byte is a character of its own, so the bytes of UTF-8 text are too.
            if (isC1(c)) {
                appendByteEscape(out, c);
            } else {
                out += text.front();
            }
            text.remove_prefix(1);
            continue;
        }
        const auto length = utf8Length(text);
        if (length == 0) {
            // A byte of no character: a terminal may still take it for a C1 control.
            if (isC1(c)) {
                appendByteEscape(out, c);
            } else {
                out += text.front();
            }
            text.remove_prefix(1);
        } else if (c == 0xC2 && isC1(static_cast<unsigned char>(text[1]))) {
            out += "\\u00";
            out += kHex[static_cast<unsigned char>(text[1]) >> 4];
            out += kHex[static_cast<unsigned char>(text[1]) & 0x0F];
            text.remove_prefix(2);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
    }
    return out;
}

} // namespace

std::string visibleControls(std::string_view text, TerminalBytes bytes) {
    return escapeControls(text, bytes, [](unsigned char c, std::string_view) { return c == '\t'; });
}

std::string terminalSafeReply(std::string_view text, TerminalBytes bytes) {
    return escapeControls(text, bytes, [](unsigned char c, std::string_view rest) {
        return c == '\t' || c == '\n' || (c == '\r' && rest.starts_with('\n'));
    });
}

} // namespace vantrel::cli
