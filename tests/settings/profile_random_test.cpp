// Generated files: the reader survives anything, and a write touches one key only.

#include "settings/profile_file.h"
#include "settings/profile_format.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace vantrel::settings {
namespace {

constexpr std::array<const char*, 5> kSections{"vantrel", "VANTREL", "Other", "x", "vantrel2"};
constexpr std::array<const char*, 7> kKeys{"url", "URL", "Token", "msg", "llurl", "MsG", "k"};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    bool chance(std::size_t percent) { return below(100) < percent; }

    char anyByte() { return static_cast<char>(below(256)); }

    // Bytes that mean something to the format, mixed with text and 8-bit junk.
    char formatByte() {
        static constexpr std::string_view kPieces = "[]=;\"' \t\r\n\v\f\0aZ9.:/";
        return chance(70) ? kPieces[below(kPieces.size())] : anyByte();
    }

    std::string utf8Text(std::size_t characters) {
        static constexpr std::array<std::string_view, 6> kCharacters{
            "a", "z", " ", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
        std::string text;
        for (std::size_t i = 0; i < characters; ++i) {
            text += kCharacters[below(kCharacters.size())];
        }
        return text;
    }

    std::string lineBreak() {
        const std::size_t pick = below(10);
        return pick < 5 ? "\r\n" : pick < 9 ? "\n" : "\r\r\n";
    }

    std::string blanks() { return std::string(below(3), chance(50) ? ' ' : '\t'); }

    // A value that survives being written: no line breaks, no NUL.
    std::string storableValue() {
        std::string value;
        const std::size_t length = chance(10) ? 1500 + below(1500) : below(12);
        if (chance(50)) {
            return utf8Text(length);
        }
        for (std::size_t i = 0; i < length; ++i) {
            char c = formatByte();
            value += (c == '\r' || c == '\n' || c == '\0') ? 'q' : c;
        }
        return value;
    }

    // A file of profile lines with some junk among them.
    std::string profileText(bool utf8Only) {
        std::string text;
        if (chance(5)) {
            text += "\xEF\xBB\xBF";
        }
        const std::size_t lines = below(25);
        for (std::size_t i = 0; i < lines; ++i) {
            const std::size_t kind = below(10);
            if (kind < 2) {
                text += blanks() + "[" + blanks() + kSections[below(kSections.size())] + blanks() +
                        "]" + blanks();
            } else if (kind < 7) {
                const std::string value =
                    utf8Only ? utf8Text(chance(10) ? 2100 : below(10)) : storableValue();
                text += blanks() + kKeys[below(kKeys.size())] + blanks() + "=" + blanks() +
                        (chance(20) ? "\"" + value + "\"" : value) + blanks();
            } else if (kind < 8) {
                text += ";" + (utf8Only ? utf8Text(below(10)) : storableValue());
            } else if (kind == 8 || utf8Only) {
                text += blanks();
            } else {
                for (std::size_t n = below(40); n > 0; --n) {
                    const char c = formatByte();
                    text += c == '\n' ? 'n' : c;
                }
            }
            if (i + 1 < lines || chance(70)) {
                text += lineBreak();
            }
        }
        return text;
    }

    // Anything at all: raw bytes, format bytes, very long lines.
    std::string junk() {
        std::string text;
        const std::size_t length = chance(10) ? 5000 + below(20000) : below(300);
        const bool raw = chance(30);
        for (std::size_t i = 0; i < length; ++i) {
            text += raw ? anyByte() : formatByte();
        }
        if (chance(20)) {
            text = "[vantrel]\r\nurl=" + text; // a long value under a real key
        }
        return text;
    }

private:
    std::mt19937_64 random_;
};

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80             ? 1
                                   : (lead & 0xE0) == 0xC0 ? 2
                                   : (lead & 0xF0) == 0xE0 ? 3
                                   : (lead & 0xF8) == 0xF0 ? 4
                                                           : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(ProfileRandom, ReaderReturnsAPieceOfItsInputAndNeverMore) {
    Generator generate(20240611);
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        const bool utf8Only = round % 4 == 0;
        const std::string text = round % 3 == 0 ? generate.junk() : generate.profileText(utf8Only);
        for (const char* section : kSections) {
            for (const char* key : kKeys) {
                const auto value = lookUpProfileValue(text, section, key, kMaxValueBytes);
                if (!value) {
                    continue;
                }
                ASSERT_LE(value->size(), kMaxValueBytes);
                ASSERT_NE(text.find(*value), std::string::npos) << "not taken from the file";
                if (utf8Only && round % 3 != 0) {
                    ASSERT_TRUE(isUtf8(*value)) << "a character was split";
                }
            }
        }
    }
}

TEST(ProfileRandom, ReaderOnGeneratedFiles) {
    Generator generate(77);
    test::TempFolder folder;
    const auto file = folder / "config.ini";
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const std::string text = round % 2 == 0 ? generate.junk() : generate.profileText(false);
        test::putFileBytes(file, text);
        for (const char* key : kKeys) {
            const auto fromFile = readProfileString(file, "vantrel", key, "(none)");
            const auto fromText = lookUpProfileValue(text, "vantrel", key, kMaxValueBytes);
            ASSERT_EQ(fromFile, fromText.value_or("(none)"));
        }
    }
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto length = end == std::string_view::npos ? text.size() : end + 1;
        lines.emplace_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// Between `before` and `after` exactly one key line was replaced or added (with its
// section header when that was missing); every other line is unchanged, except that a
// last line without a line break may have gained one.
::testing::AssertionResult onlyOneKeyLineChanged(const std::string& before,
                                                 const std::string& after) {
    // A byte-order mark stands before the first line and stays there.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const bool marked = before.starts_with(kMark);
    if (marked != after.starts_with(kMark)) {
        return ::testing::AssertionFailure() << "byte-order mark added or lost";
    }
    const auto skip = marked ? kMark.size() : 0;
    const auto old = linesOf(std::string_view(before).substr(skip));
    const auto now = linesOf(std::string_view(after).substr(skip));
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix + prefix < old.size() && suffix + prefix < now.size() &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
        ++suffix;
    }
    std::size_t oldMiddle = old.size() - prefix - suffix;
    std::size_t newMiddle = now.size() - prefix - suffix;
    if (oldMiddle == 1 && suffix == 0 && !old.back().empty() && old.back().back() != '\n' &&
        now[prefix].starts_with(old.back()) &&
        (now[prefix].substr(old.back().size()) == "\n" ||
         now[prefix].substr(old.back().size()) == "\r\n")) {
        // The unended last line got its line break; what follows it was added.
        oldMiddle = 0;
        newMiddle -= 1;
    }
    const bool replaced = oldMiddle == 1 && newMiddle == 1;
    const bool added = oldMiddle == 0 && newMiddle <= 2;
    if (replaced || added) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << oldMiddle << " old lines became " << newMiddle << " new lines";
}

TEST(ProfileRandom, WritingOneKeyLeavesEveryOtherLineAndValue) {
    Generator generate(4242);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const std::string before = generate.profileText(false);
        const char* section = kSections[generate.below(kSections.size())];
        const char* key = kKeys[generate.below(kKeys.size())];
        const std::string value = generate.storableValue();

        const std::string after = withProfileValue(before, section, key, value);

        ASSERT_EQ(lookUpProfileValue(after, section, key, kMaxValueBytes),
                  std::string(cutToCharacterBoundary(value, kMaxValueBytes)));
        ASSERT_TRUE(onlyOneKeyLineChanged(before, after)) << "before:\n"
                                                          << before << "\nafter:\n"
                                                          << after;
        for (const char* otherSection : kSections) {
            for (const char* otherKey : kKeys) {
                const auto same = [](std::string_view a, std::string_view b) {
                    return a.size() == b.size() &&
                           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                               return std::tolower(static_cast<unsigned char>(x)) ==
                                      std::tolower(static_cast<unsigned char>(y));
                           });
                };
                if (same(otherSection, section) && same(otherKey, key)) {
                    continue;
                }
                ASSERT_EQ(lookUpProfileValue(after, otherSection, otherKey, kMaxValueBytes),
                          lookUpProfileValue(before, otherSection, otherKey, kMaxValueBytes))
                    << otherSection << "/" << otherKey;
            }
        }
    }
}

} // namespace
} // namespace vantrel::settings
