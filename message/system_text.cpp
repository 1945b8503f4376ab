#include "message/system_text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vantrel {

namespace {

QByteArrayView view(std::string_view text) {
    return QByteArrayView(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStdString(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

std::string systemFromUtf8(std::string_view utf8) {
    QStringEncoder toSystem(QStringConverter::System);
    return toStdString(toSystem.encode(QString::fromUtf8(view(utf8))));
}

std::string utf8FromSystem(std::string_view systemText) {
    QStringDecoder fromSystem(QStringConverter::System);
    const QString text = fromSystem.decode(view(systemText));
    return toStdString(text.toUtf8());
}

} // namespace vantrel
