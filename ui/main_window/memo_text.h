#pragma once
// A multi-line box's text as the core sees it: 8-bit text in the system code page with
// CR LF line breaks, byte for byte what the composer produced or the server sent.

#include <QString>

#include <string>
#include <string_view>

class QPlainTextEdit;
class QLineEdit;

namespace vantrel::ui {

std::string memoText(const QPlainTextEdit& memo);
void setMemoText(QPlainTextEdit& memo, std::string_view text);

// The text with '\n' line breaks, as the clipboard takes plain text.
QString memoPlainText(const QPlainTextEdit& memo);

std::string editText(const QLineEdit& edit);
void setEditText(QLineEdit& edit, std::string_view text);

} // namespace vantrel::ui
