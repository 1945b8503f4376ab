#include "net/status_line.h"

#include "net/ascii_text.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace vantrel::net {

namespace {

constexpr int kUnknownStatusFraming = 599;

bool isHttpVersion(std::string_view word) {
    return word.size() == 8 && word.substr(0, 5) == "HTTP/" && ascii::isDigit(word[5]) &&
           word[6] == '.' && ascii::isDigit(word[7]);
}

std::string_view nextWord(std::string_view& text) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    const auto end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

} // namespace

StatusLine parseStatusLine(std::string_view line) {
    StatusLine status;
    const std::string_view version = nextWord(line);
    if (isHttpVersion(version)) {
        status.version = version;
    }
    const std::string_view code = nextWord(line);
    if (!code.empty() && code.size() <= 9 && ascii::allDigits(code)) {
        std::from_chars(code.data(), code.data() + code.size(), status.code);
    }
    return status;
}

std::string_view statusLineVersion(std::string_view line) {
    const std::string_view version = nextWord(line);
    return isHttpVersion(version) ? version : std::string_view();
}

bool isWellFormedStatusLine(std::string_view line) {
    if (line.size() < 12 || !isHttpVersion(line.substr(0, 8)) || line[8] != ' ') {
        return false;
    }
    const auto code = line.substr(9, 3);
    return ascii::allDigits(code) && (line.size() == 12 || line[12] == ' ');
}

bool isInterimStatus(int code) {
    return code >= 100 && code <= 199 && code != 101;
}

void appendFramingStatusLine(std::string& out, const StatusLine& status) {
    const int code = status.code >= 100 && status.code <= 999 ? status.code : kUnknownStatusFraming;
    out.append(status.version.empty() ? std::string_view("HTTP/1.0") : status.version);
    char digits[4];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), code).ptr;
    out.append(" ").append(digits, end).append(" \r\n");
}

} // namespace vantrel::net
