#include "platform/reply_elements.h"

#include "platform/user_text.h"
#include "platform/xml_pieces.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>

namespace vantrel::platform {

namespace {

// A passive reply nests four deep; anything far deeper is refused, not followed.
constexpr std::size_t kMaxNesting = 64;
// Fed a piece at a time so the reader never holds a decoded copy of a huge body.

std::string where(const QXmlStreamReader& reader) {
    return translated("ReplyElements", " (line %1, column %2)")(reader.lineNumber(),
                                                                reader.columnNumber());
}

// Appends without splitting a UTF-8 sequence; says whether all of it fitted.
bool appendBounded(std::string& text, const QString& more) {
    const auto bytes = more.toUtf8();
    const std::size_t room = kMaxElementTextBytes - std::min(kMaxElementTextBytes, text.size());
    if (static_cast<std::size_t>(bytes.size()) <= room) {
        text.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return true;
    }
    std::size_t take = room;
    while (take > 0 &&
           (static_cast<unsigned char>(bytes[static_cast<qsizetype>(take)]) & 0xC0) == 0x80) {
        --take;
    }
    text.append(bytes.constData(), take);
    return false;
}

struct OpenElement {
    std::string path;
    std::optional<std::size_t> kept; // index into elements, when kept
};

} // namespace

std::vector<const ReplyElement*> ReplyElements::at(std::string_view path) const {
    std::vector<const ReplyElement*> found;
    for (const auto& element : elements) {
        if (element.path == path) {
            found.push_back(&element);
        }
    }
    return found;
}

const ReplyElement* ReplyElements::first(std::string_view path) const {
    const auto found = std::find_if(elements.begin(), elements.end(),
                                    [path](const ReplyElement& e) { return e.path == path; });
    return found == elements.end() ? nullptr : &*found;
}

ReplyElements readReplyElements(std::string_view xml) {
    ReplyElements read;
    QXmlStreamReader reader;
    XmlPieces pieces(reader, xml);
    std::vector<OpenElement> open;
    for (;;) {
        switch (reader.readNext()) {
        case QXmlStreamReader::Invalid:
            if (pieces.wantsMore()) {
                pieces.feed();
                break;
            }
            read.error = translated("ReplyElements", "not well-formed XML: %1%2")(
                reader.errorString(), where(reader));
            return read;
        case QXmlStreamReader::DTD:
            // Reported once the declaration is read and before any reference to it.
            read.error = translated("ReplyElements",
                                    "the reply carries a DOCTYPE%1; it is not read any "
                                    "further, so no entity is ever expanded")(where(reader));
            return read;
        case QXmlStreamReader::EntityReference:
            read.error = translated("ReplyElements",
                                    "the reply refers to an undeclared entity%1")(where(reader));
            return read;
        case QXmlStreamReader::StartElement: {
            if (open.size() >= kMaxNesting) {
                read.error =
                    translated("ReplyElements", "the reply nests elements more than %1 deep%2")(
                        kMaxNesting, where(reader));
                return read;
            }
            const auto name = reader.name().toString().toStdString();
            if (open.empty()) {
                read.rootName = name;
                open.push_back({"", std::nullopt});
                break;
            }
            OpenElement element{open.back().path.empty() ? name : open.back().path + "/" + name,
                                std::nullopt};
            if (read.elements.size() < kMaxKeptElements) {
                element.kept = read.elements.size();
                read.elements.push_back({element.path, {}, false});
            } else {
                read.elementsDropped = true;
            }
            open.push_back(std::move(element));
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty() && open.back().kept) {
                auto& element = read.elements[*open.back().kept];
                if (!element.cut && !appendBounded(element.text, reader.text().toString())) {
                    element.cut = true;
                }
            }
            break;
        case QXmlStreamReader::EndDocument:
            return read;
        default:
            break;
        }
    }
}

bool isNoReply(std::string_view body) {
    return body.empty() || body == "success";
}

} // namespace vantrel::platform
