#pragma once
// The profile format as text: finding a value and setting one, without touching files.
// Kept apart from the file access so the format rules can be exercised on any text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::settings {

// The value of `key` in the first section named `section` (both matched without regard
// to case), as a reader sees it: blanks around it trimmed, one pair of matching quotes
// removed, ended at a NUL byte and cut to `maxBytes` on a character boundary.
// std::nullopt when the section or the key is missing.
std::optional<std::string> lookUpProfileValue(std::string_view text, std::string_view section,
                                              std::string_view key, std::size_t maxBytes);

// `text` with `key` in `section` set to `value`: the value replaced in place, or the key
// added after the last key of the section, or the section added at the end. Every other
// line keeps its bytes and its line ending. A value that would not read back as written
// (blanks at either end, or wrapped in matching quotes) is wrapped in double quotes.
// Throws std::invalid_argument for names or values that cannot be stored on one line.
std::string withProfileValue(std::string_view text, std::string_view section, std::string_view key,
                             std::string_view value);

// False for a value no single line can hold: one with a CR, an LF or a NUL byte.
bool isStorableProfileValue(std::string_view value);

// The longest start of `value` of at most `maxBytes` bytes that does not split a UTF-8
// character (the system code page on the platforms this builds for). Bytes that do not
// form a well-made character are cut as single bytes.
std::string_view cutToCharacterBoundary(std::string_view value, std::size_t maxBytes);

} // namespace vantrel::settings
