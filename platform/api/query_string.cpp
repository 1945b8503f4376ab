#include "platform/api/query_string.h"

namespace vantrel::platform::api {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string decoded(std::string_view text, bool plusIsSpace) {
    // Most of what arrives (paths, tokens, appids) has nothing to decode: copied whole.
    if (text.find('%') == std::string_view::npos &&
        (!plusIsSpace || text.find('+') == std::string_view::npos)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

} // namespace

std::string percentDecoded(std::string_view text) {
    return decoded(text, true);
}

std::optional<Target> parseTarget(std::string_view target) {
    if (target.empty() || target.front() != '/') {
        return std::nullopt;
    }
    Target parsed;
    const auto mark = target.find('?');
    parsed.path = decoded(target.substr(0, mark), false);
    if (mark == std::string_view::npos) {
        return parsed;
    }
    std::string_view rest = target.substr(mark + 1);
    std::size_t pairs = 0;
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const auto pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (pair.empty()) {
            continue;
        }
        if (++pairs > kMaxQueryPairs) {
            return std::nullopt;
        }
        const auto equals = pair.find('=');
        auto name = percentDecoded(pair.substr(0, equals));
        auto value = equals == std::string_view::npos ? std::string{}
                                                      : percentDecoded(pair.substr(equals + 1));
        parsed.query.emplace(std::move(name), std::move(value));
    }
    return parsed;
}

} // namespace vantrel::platform::api
