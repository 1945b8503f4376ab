#include "platform/api/multipart.h"

#include "net/ascii_text.h"

namespace vantrel::platform::api {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of `name` among "; name=value" or "; name=\"value\"" parameters.
std::optional<std::string> parameter(std::string_view header, std::string_view name) {
    std::size_t at = header.find(';');
    while (at != std::string_view::npos) {
        auto rest = trimmed(header.substr(at + 1));
        const auto equals = rest.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        const auto key = trimmed(rest.substr(0, equals));
        rest = trimmed(rest.substr(equals + 1));
        std::string value;
        std::size_t consumed = 0;
        if (!rest.empty() && rest.front() == '"') {
            std::size_t i = 1;
            for (; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size()) {
                    ++i;
                }
                value.push_back(rest[i]);
            }
            if (i >= rest.size()) {
                return std::nullopt; // unterminated quote
            }
            consumed = i + 1;
        } else {
            consumed = std::min(rest.find(';'), rest.size());
            value = std::string(trimmed(rest.substr(0, consumed)));
        }
        if (net::ascii::equalsIgnoringCase(key, name)) {
            return value;
        }
        const auto next = rest.substr(consumed).find(';');
        if (next == std::string_view::npos) {
            return std::nullopt;
        }
        at = static_cast<std::size_t>(rest.data() - header.data()) + consumed + next;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> formBoundary(std::string_view contentType) {
    const auto type = trimmed(contentType.substr(0, contentType.find(';')));
    if (!net::ascii::equalsIgnoringCase(type, "multipart/form-data")) {
        return std::nullopt;
    }
    auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > 70) {
        return std::nullopt;
    }
    return boundary;
}

FormParse parseForm(std::string_view body, std::string_view boundary) {
    FormParse result;
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = 0;
    if (body.substr(0, delimiter.size()) != delimiter) {
        const auto first = body.find("\r\n" + delimiter);
        if (first == std::string_view::npos) {
            result.error = "no boundary line";
            return result;
        }
        at = first + 2;
    }
    while (true) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") {
            return result; // the closing delimiter; what follows is epilogue
        }
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) {
            ++at;
        }
        if (body.substr(at, 2) != "\r\n") {
            result.error = "boundary line not ended by CRLF";
            return result;
        }
        at += 2;
        if (result.parts.size() == kMaxFormParts) {
            result.error = "more than " + std::to_string(kMaxFormParts) + " parts";
            return result;
        }
        const auto headEnd = body.find("\r\n\r\n", at);
        const bool emptyHead = body.substr(at, 2) == "\r\n";
        if (!emptyHead && (headEnd == std::string_view::npos || headEnd - at > kMaxPartHeadBytes)) {
            result.error =
                "part head not ended within " + std::to_string(kMaxPartHeadBytes) + " bytes";
            return result;
        }
        FormPart part;
        const std::size_t dataStart = emptyHead ? at + 2 : headEnd + 4;
        auto head = emptyHead ? std::string_view{} : body.substr(at, headEnd - at);
        bool disposed = false;
        while (!head.empty()) {
            const auto lineEnd = head.find("\r\n");
            const auto line = head.substr(0, lineEnd);
            head =
                lineEnd == std::string_view::npos ? std::string_view{} : head.substr(lineEnd + 2);
            const auto colon = line.find(':');
            if (colon == std::string_view::npos) {
                result.error = "part header without a colon";
                return result;
            }
            const auto name = trimmed(line.substr(0, colon));
            const auto value = trimmed(line.substr(colon + 1));
            if (net::ascii::equalsIgnoringCase(name, "Content-Disposition")) {
                const auto kind = trimmed(value.substr(0, value.find(';')));
                if (!net::ascii::equalsIgnoringCase(kind, "form-data")) {
                    result.error = "part disposition is not form-data";
                    return result;
                }
                const auto fieldName = parameter(value, "name");
                if (!fieldName) {
                    result.error = "part without a name";
                    return result;
                }
                part.name = *fieldName;
                part.filename = parameter(value, "filename").value_or("");
                disposed = true;
            } else if (net::ascii::equalsIgnoringCase(name, "Content-Type")) {
                part.contentType = std::string(value);
            }
        }
        if (!disposed) {
            result.error = "part without Content-Disposition";
            return result;
        }
        // A delimiter is the boundary line followed by "--" or the line's end; the same
        // characters followed by anything else are data.
        const auto closesPart = [&](std::size_t candidate) {
            auto after = candidate + 2 + delimiter.size();
            if (body.substr(after, 2) == "--") {
                return true;
            }
            while (after < body.size() && (body[after] == ' ' || body[after] == '\t')) {
                ++after;
            }
            return body.substr(after, 2) == "\r\n";
        };
        auto dataEnd = body.find("\r\n" + delimiter, dataStart);
        while (dataEnd != std::string_view::npos && !closesPart(dataEnd)) {
            dataEnd = body.find("\r\n" + delimiter, dataEnd + 2);
        }
        if (dataEnd == std::string_view::npos) {
            result.error = "body ends inside a part";
            return result;
        }
        part.data = body.substr(dataStart, dataEnd - dataStart);
        result.parts.push_back(std::move(part));
        at = dataEnd + 2;
    }
}

} // namespace vantrel::platform::api
