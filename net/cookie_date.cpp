#include "net/cookie_date.h"

#include "net/ascii_text.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vantrel::net {

namespace {

bool isDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// Reads minDigits..maxDigits digits at `at`; the token may go on with anything but a digit.
std::optional<int> digitsAt(std::string_view token, std::size_t& at, std::size_t minDigits,
                            std::size_t maxDigits) {
    std::size_t count = 0;
    int value = 0;
    while (at < token.size() && ascii::isDigit(token[at])) {
        if (++count > maxDigits) {
            return std::nullopt;
        }
        value = value * 10 + (token[at] - '0');
        ++at;
    }
    if (count < minDigits) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> wholeNumber(std::string_view token, std::size_t minDigits,
                               std::size_t maxDigits) {
    std::size_t at = 0;
    return digitsAt(token, at, minDigits, maxDigits);
}

struct TimeOfDay {
    int hour;
    int minute;
    int second;
};

std::optional<TimeOfDay> timeOfDay(std::string_view token) {
    std::size_t at = 0;
    const auto hour = digitsAt(token, at, 1, 2);
    if (!hour || at >= token.size() || token[at++] != ':') {
        return std::nullopt;
    }
    const auto minute = digitsAt(token, at, 1, 2);
    if (!minute || at >= token.size() || token[at++] != ':') {
        return std::nullopt;
    }
    const auto second = digitsAt(token, at, 1, 2);
    if (!second) {
        return std::nullopt;
    }
    return TimeOfDay{*hour, *minute, *second};
}

std::optional<unsigned> month(std::string_view token) {
    static constexpr std::array<std::string_view, 12> kMonths{
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) {
        return std::nullopt;
    }
    const std::string prefix = ascii::lower(token.substr(0, 3));
    for (unsigned i = 0; i < kMonths.size(); ++i) {
        if (prefix == kMonths[i]) {
            return i + 1;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isDelimiter(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !isDelimiter(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        if (at > start) {
            found.push_back(text.substr(start, at - start));
        }
    }
    return found;
}

} // namespace

std::optional<std::chrono::system_clock::time_point> parseCookieDate(std::string_view text) {
    std::optional<TimeOfDay> time;
    std::optional<int> day;
    std::optional<unsigned> monthNumber;
    std::optional<int> year;
    for (const auto token : tokens(text)) {
        if (!time && (time = timeOfDay(token))) {
            continue;
        }
        if (!day && (day = wholeNumber(token, 1, 2))) {
            continue;
        }
        if (!monthNumber && (monthNumber = month(token))) {
            continue;
        }
        if (!year) {
            year = wholeNumber(token, 2, 4);
        }
    }
    if (!time || !day || !monthNumber || !year) {
        return std::nullopt;
    }
    int fullYear = *year;
    if (fullYear >= 70 && fullYear <= 99) {
        fullYear += 1900;
    } else if (fullYear >= 0 && fullYear <= 69) {
        fullYear += 2000;
    }
    if (fullYear < 1601 || time->hour > 23 || time->minute > 59 || time->second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{fullYear},
                                           std::chrono::month{*monthNumber},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    const std::chrono::sys_seconds at =
        std::chrono::sys_days{date} + std::chrono::hours{time->hour} +
        std::chrono::minutes{time->minute} + std::chrono::seconds{time->second};
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::min(at, kLatestCookieExpiry));
}

} // namespace vantrel::net
