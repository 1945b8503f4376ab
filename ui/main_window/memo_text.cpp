#include "ui/main_window/memo_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace vantrel::ui {

namespace {

std::string toSystem(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromSystem(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::string memoText(const QPlainTextEdit& memo) {
    // The raw text keeps every character as typed (toPlainText would turn no-break
    // spaces into spaces); its paragraph breaks are the CR LF pairs it was given.
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return toSystem(text);
}

QString memoPlainText(const QPlainTextEdit& memo) {
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void setMemoText(QPlainTextEdit& memo, std::string_view text) {
    memo.setPlainText(fromSystem(text));
}

std::string editText(const QLineEdit& edit) {
    return toSystem(edit.text());
}

void setEditText(QLineEdit& edit, std::string_view text) {
    edit.setText(fromSystem(text));
}

} // namespace vantrel::ui
