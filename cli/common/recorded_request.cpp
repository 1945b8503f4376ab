#include "cli/common/recorded_request.h"

#include "net/ascii_text.h"

namespace vantrel::cli {

namespace {

constexpr std::string_view kBlank = "***";

// The request line's target, with each token parameter's value blanked. The query runs
// to the end of the target, its parameters separated by '&' (or ';').
std::string blankTokens(std::string_view line) {
    const auto query = line.find('?');
    if (query == std::string_view::npos) {
        return std::string(line);
    }
    const auto targetEnd = line.find(' ', query);
    const auto end = targetEnd == std::string_view::npos ? line.size() : targetEnd;
    std::string out(line.substr(0, query + 1));
    auto parameters = line.substr(query + 1, end - query - 1);
    while (true) {
        const auto next = parameters.find_first_of("&;");
        const auto parameter = parameters.substr(0, next);
        const auto equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            net::ascii::equalsIgnoringCase(parameter.substr(0, equals), "token")) {
            out += parameter.substr(0, equals + 1);
            out += kBlank;
        } else {
            out += parameter;
        }
        if (next == std::string_view::npos) {
            break;
        }
        out += parameters[next];
        parameters.remove_prefix(next + 1);
    }
    out += line.substr(end);
    return out;
}

} // namespace

std::string withSecretsBlanked(std::string_view request) {
    std::string out;
    out.reserve(request.size());
    const auto headEnd = request.find("\r\n\r\n");
    const auto head = request.substr(0, headEnd);
    bool first = true;
    std::string_view rest = head;
    while (true) {
        const auto lineEnd = rest.find("\r\n");
        const auto line = rest.substr(0, lineEnd);
        if (first) {
            out += blankTokens(line);
            first = false;
        } else if (const auto colon = line.find(':');
                   colon != std::string_view::npos &&
                   net::ascii::equalsIgnoringCase(line.substr(0, colon), "Cookie")) {
            out += line.substr(0, colon + 1);
            out += ' ';
            out += kBlank;
        } else {
            out += line;
        }
        if (lineEnd == std::string_view::npos) {
            break;
        }
        out += "\r\n";
        rest.remove_prefix(lineEnd + 2);
    }
    if (headEnd != std::string_view::npos) {
        out += request.substr(headEnd);
    }
    return out;
}

} // namespace vantrel::cli
