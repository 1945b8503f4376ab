// The profile text as a user's editor or a crash may have left it: a value is read, one
// key is written, and what is read back is what was written while every other line
// keeps its bytes.
//
// Input: section LF key LF value LF, then the file's text. An empty section or key
// stands for the program's own, so the fuzzer reaches real entries quickly.

#include "fuzz_check.h"
#include "settings/profile_file.h"
#include "settings/profile_format.h"
#include "settings/stored_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using vantrel::fuzz::require;
using vantrel::settings::lookUpProfileValue;
using vantrel::settings::withProfileValue;

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view takeLine(std::string_view& input) {
    const auto end = std::min(input.find('\n'), input.size());
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
    return line;
}

// Lines with their line feed, as bytes; the format's own splitting is what is tested.
std::vector<std::string_view> rawLines(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size() - 1) + 1;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lines;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Every (section, key) name pair the text might hold, found loosely: a pair that is no
// real entry reads as missing before and after alike.
std::vector<std::pair<std::string, std::string>> namePairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string section;
    for (auto line : rawLines(text)) {
        line = trimmed(line.substr(0, line.find('\n')));
        if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
            section = std::string(trimmed(line.substr(1, line.find(']') - 1)));
        } else if (const auto equals = line.find('='); equals != std::string_view::npos) {
            pairs.emplace_back(section, std::string(trimmed(line.substr(0, equals))));
        }
    }
    return pairs;
}

// Before and after differ only in the written key's line, or in lines added after one
// place (the line before them gaining the line break it lacked).
void requireOnlyTheKeyChanged(std::string_view before, std::string_view after,
                              std::string_view key) {
    require(before.starts_with(kByteOrderMark) == after.starts_with(kByteOrderMark),
            "the byte-order mark is kept");
    const auto b = rawLines(before);
    const auto a = rawLines(after);
    std::size_t prefix = 0;
    while (prefix < b.size() && prefix < a.size() && b[prefix] == a[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < b.size() - prefix && suffix < a.size() - prefix &&
           b[b.size() - 1 - suffix] == a[a.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::vector<std::string_view> gone(b.begin() + static_cast<std::ptrdiff_t>(prefix),
                                             b.end() - static_cast<std::ptrdiff_t>(suffix));
    std::vector<std::string_view> added(a.begin() + static_cast<std::ptrdiff_t>(prefix),
                                        a.end() - static_cast<std::ptrdiff_t>(suffix));
    if (gone.empty() && added.empty()) {
        return; // the value was already stored that way
    }
    if (gone.size() == 1 && added.size() == 1) {
        const auto equals = gone[0].find('=');
        require(equals != std::string_view::npos &&
                    added[0].substr(0, equals + 1) == gone[0].substr(0, equals + 1),
                "a replaced value keeps its line's name part");
        return;
    }
    if (gone.size() == 1) {
        require(!gone[0].ends_with('\n') && added.size() >= 2 && added[0].starts_with(gone[0]) &&
                    trimmed(added[0].substr(gone[0].size())) == "\n",
                "only a last line without a line break may change, by gaining one");
        added.erase(added.begin());
    } else {
        require(gone.empty(), "no line is lost");
    }
    require(added.size() == 1 || added.size() == 2, "one key line, or a section and its key");
    for (const auto line : added) {
        require(line.ends_with('\n'), "an added line ends in a line break");
    }
    require(added.back().starts_with(std::string(key) + '='), "the added line holds the key");
    require(added.size() == 1 || added.front().starts_with('['), "a new section comes first");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view section = takeLine(input);
    std::string_view key = takeLine(input);
    const std::string_view value = takeLine(input);
    const std::string_view text = input;
    if (section.empty()) {
        section = vantrel::settings::kSection;
    }
    if (key.empty()) {
        key = "msg";
    }

    const auto capped = lookUpProfileValue(text, section, key, vantrel::settings::kMaxValueBytes);
    require(!capped || capped->size() <= vantrel::settings::kMaxValueBytes,
            "a value read is cut to the limit");

    std::string written;
    try {
        written = withProfileValue(text, section, key, value);
    } catch (const std::invalid_argument&) {
        return 0; // a name or value no profile line can hold
    }
    require(lookUpProfileValue(written, section, key, kWhole) == std::string(value),
            "the value reads back as written");
    require(withProfileValue(written, section, key, value) == written,
            "writing the same value again changes nothing");
    requireOnlyTheKeyChanged(text, written, key);
    for (const auto& [otherSection, otherKey] : namePairs(text)) {
        if (sameNameIgnoringCase(trimmed(otherSection), section) &&
            sameNameIgnoringCase(otherKey, key)) {
            continue;
        }
        require(lookUpProfileValue(text, otherSection, otherKey, kWhole) ==
                    lookUpProfileValue(written, otherSection, otherKey, kWhole),
                "every other value reads as before");
    }
    return 0;
}
