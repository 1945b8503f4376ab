#include "settings/profile_format.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vantrel::settings {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultLineBreak = "\r\n";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

struct Line {
    std::string_view content; // without its line ending
    std::string_view ending;  // "\r\n", "\n" or empty for a last line without one
};

// `text` without a leading byte-order mark, which editors on Windows like to add.
std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        auto contentEnd = newline;
        if (contentEnd > start && text[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        lines.push_back({text.substr(start, contentEnd - start),
                         text.substr(contentEnd, newline + 1 - contentEnd)});
        start = newline + 1;
    }
    return lines;
}

enum class LineKind { Other, Section, Key };

struct Entry {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::size_t valueOffset = 0; // for a key: where the text after "=" starts in the line
};

// Blank lines, ";" comments, "[" lines without "]" and lines without "=" are neither
// section headers nor keys.
Entry classify(std::string_view content) {
    const auto start = content.find_first_not_of(kBlanks);
    if (start == std::string_view::npos || content[start] == ';') {
        return {};
    }
    if (content[start] == '[') {
        const auto close = content.find(']', start + 1);
        if (close == std::string_view::npos) {
            return {};
        }
        return {LineKind::Section, trimmed(content.substr(start + 1, close - start - 1)), 0};
    }
    const auto equals = content.find('=', start);
    if (equals == std::string_view::npos) {
        return {};
    }
    return {LineKind::Key, trimmed(content.substr(start, equals - start)), equals + 1};
}

struct Place {
    std::optional<std::size_t> section; // header line of the first matching section
    std::optional<std::size_t> key;     // the key's line within that section
    std::size_t lastEntry = 0;          // header or last key line of that section
};

Place locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Place place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Entry entry = classify(lines[i].content);
        if (entry.kind == LineKind::Section) {
            if (place.section) {
                break; // only the first section of that name counts
            }
            if (sameName(entry.name, section)) {
                place.section = i;
                place.lastEntry = i;
            }
        } else if (entry.kind == LineKind::Key && place.section) {
            place.lastEntry = i;
            if (sameName(entry.name, key)) {
                place.key = i;
                break; // the first of repeated keys wins
            }
        }
    }
    return place;
}

std::string_view withoutByteOrderMark(std::string_view text) {
    return text.starts_with(kUtf8ByteOrderMark) ? text.substr(kUtf8ByteOrderMark.size()) : text;
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

bool wrappedInQuotes(std::string_view value) {
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

bool holdsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void requireStorable(std::string_view section, std::string_view key, std::string_view value) {
    const auto storableName = [](std::string_view name) {
        return !name.empty() && !holdsLineBreakOrNul(name) && trimmed(name) == name;
    };
    if (!storableName(section) || section.find(']') != std::string_view::npos) {
        throw std::invalid_argument("not a storable profile section name");
    }
    if (!storableName(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
        key.front() == '[') {
        throw std::invalid_argument("not a storable profile key name");
    }
    if (holdsLineBreakOrNul(value)) {
        throw std::invalid_argument("a profile value cannot hold a line break or a NUL byte");
    }
}

// Readers trim blanks and drop one pair of quotes; a value that would lose either is
// stored inside double quotes, so what was written is what reads back.
std::string storedForm(std::string_view value) {
    const bool needsQuotes = (!value.empty() && (kBlanks.find(value.front()) != kBlanks.npos ||
                                                 kBlanks.find(value.back()) != kBlanks.npos)) ||
                             wrappedInQuotes(value);
    if (!needsQuotes) {
        return std::string(value);
    }
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted.append(1, '"').append(value).append(1, '"');
    return quoted;
}

} // namespace

bool isStorableProfileValue(std::string_view value) {
    return !holdsLineBreakOrNul(value);
}

std::string_view cutToCharacterBoundary(std::string_view value, std::size_t maxBytes) {
    if (value.size() <= maxBytes) {
        return value;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
    const auto isContinuation = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    if (!isContinuation(maxBytes)) {
        return value.substr(0, maxBytes);
    }
    // Walk back to the lead byte of the character the first dropped byte belongs to; a
    // UTF-8 character is at most four bytes long.
    std::size_t lead = maxBytes;
    while (lead > 0 && maxBytes - lead < 3 && isContinuation(lead)) {
        --lead;
    }
    std::size_t length = 0;
    if ((byte(lead) & 0xE0u) == 0xC0u) {
        length = 2;
    } else if ((byte(lead) & 0xF0u) == 0xE0u) {
        length = 3;
    } else if ((byte(lead) & 0xF8u) == 0xF0u) {
        length = 4;
    }
    const bool splitsCharacter = length != 0 && lead + length > maxBytes;
    return value.substr(0, splitsCharacter ? lead : maxBytes);
}

std::optional<std::string> lookUpProfileValue(std::string_view text, std::string_view section,
                                              std::string_view key, std::size_t maxBytes) {
    const auto lines = splitLines(withoutByteOrderMark(text));
    const Place place = locate(lines, trimmed(section), trimmed(key));
    if (!place.key) {
        return std::nullopt;
    }
    const std::string_view content = lines[*place.key].content;
    std::string_view value = trimmed(content.substr(classify(content).valueOffset));
    if (wrappedInQuotes(value)) {
        value = value.substr(1, value.size() - 2);
    }
    // The value ends where a C string would.
    value = value.substr(0, value.find('\0'));
    return std::string(cutToCharacterBoundary(value, maxBytes));
}

std::string withProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value) {
    requireStorable(section, key, value);
    const bool hasByteOrderMark = text.starts_with(kUtf8ByteOrderMark);
    auto lines = splitLines(withoutByteOrderMark(text));
    const Place place = locate(lines, section, key);

    // New lines follow the file's own line breaks.
    std::string_view lineBreak = kDefaultLineBreak;
    if (!lines.empty() && !lines.front().ending.empty()) {
        lineBreak = lines.front().ending;
    }

    std::string keyLine;
    std::vector<std::string> added; // lines to add after `insertAfter`
    std::optional<std::size_t> insertAfter;
    if (place.key) {
        const std::string_view content = lines[*place.key].content;
        keyLine.append(content.substr(0, classify(content).valueOffset)).append(storedForm(value));
        lines[*place.key].content = keyLine;
    } else {
        std::string newKeyLine = std::string(key) + '=' + storedForm(value);
        if (place.section) {
            insertAfter = place.lastEntry;
        } else {
            added.push_back('[' + std::string(section) + ']');
            if (!lines.empty()) {
                insertAfter = lines.size() - 1;
            }
        }
        added.push_back(std::move(newKeyLine));
    }
    if (insertAfter && lines[*insertAfter].ending.empty()) {
        lines[*insertAfter].ending = lineBreak;
    }

    std::string result;
    result.reserve(text.size() + value.size() + key.size() + section.size() + 16);
    if (hasByteOrderMark) {
        result.append(kUtf8ByteOrderMark);
    }
    const auto appendAdded = [&] {
        for (const auto& line : added) {
            result.append(line).append(lineBreak);
        }
    };
    if (!insertAfter) {
        appendAdded(); // empty file: the added lines are all there is
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        result.append(lines[i].content).append(lines[i].ending);
        if (insertAfter == i) {
            appendAdded();
        }
    }
    return result;
}

} // namespace vantrel::settings
