#include "message/xml_text.h"

namespace vantrel::xml {

namespace {

void appendCdataContent(std::string& out, std::string_view text) {
    constexpr std::string_view kEnd = "]]>";
    std::size_t from = 0;
    for (auto at = text.find(kEnd); at != std::string_view::npos; at = text.find(kEnd, from)) {
        // Keep "]]" in this section and start the next one with ">".
        out.append(text.substr(from, at + 2 - from));
        out.append("]]><![CDATA[");
        from = at + 2;
    }
    out.append(text.substr(from));
}

} // namespace

std::string cdataContent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendCdataContent(out, text);
    return out;
}

std::string cdataSection(std::string_view text) {
    std::string out;
    appendCdataSection(out, text);
    return out;
}

std::string escapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedText(out, text);
    return out;
}

void appendCdataSection(std::string& out, std::string_view text) {
    out.append("<![CDATA[");
    appendCdataContent(out, text);
    out.append("]]>");
}

void appendEscapedText(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            out.push_back(c);
        }
    }
}

} // namespace vantrel::xml
