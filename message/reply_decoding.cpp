#include "message/reply_decoding.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vantrel {

std::string decodeReplyForDisplay(const std::string& body) {
    // A leading byte order mark is kept as a character, so nothing the server sent is
    // silently dropped from what the result area shows.
    QStringDecoder fromUtf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                        QStringConverter::Flag::ConvertInitialBom);
    const QString text =
        fromUtf8.decode(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    if (fromUtf8.hasError()) {
        // Not UTF-8 at all (often the server's own code page): show it as it stands,
        // the way an error body is shown.
        return body;
    }
    // The system encoder puts its default character where the code page has none.
    QStringEncoder toSystem(QStringConverter::System);
    const QByteArray bytes = toSystem.encode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace vantrel
