#pragma once
// Texts this program says to its user: English in the code, the user's language where a
// translation is loaded (vantrel-send loads one for a Chinese locale; without one, Qt
// hands the English back). Usage, one context per source file:
//
//     translated("ReplyCheck", "%1 is missing")(path)
//
// lupdate finds these calls as QCoreApplication::translate ones (-tr-function-alias
// translate+=translated), so the context and the English must be literals. The result is
// UTF-8, the model of every text of ours.

#include <QCoreApplication>
#include <QString>

#include <concepts>
#include <string>
#include <string_view>

namespace vantrel {

class UserText {
public:
    UserText(const char* context, const char* english)
        : text_(QCoreApplication::translate(context, english)) {}

    // The text with %1, %2, ... replaced by the arguments (UTF-8 text or numbers). All are
    // put in at once, so a "%1" inside server text is never replaced in its turn.
    template <class... Arguments> std::string operator()(const Arguments&... arguments) const {
        if constexpr (sizeof...(arguments) == 0) {
            return text_.toStdString();
        } else {
            return text_.arg(argument(arguments)...).toStdString();
        }
    }

private:
    template <class Argument> static QString argument(const Argument& value) {
        if constexpr (std::integral<Argument>) {
            return QString::number(value);
        } else if constexpr (std::convertible_to<const Argument&, std::string_view>) {
            const std::string_view utf8 = value;
            return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
        } else {
            return QString(value);
        }
    }

    QString text_;
};

inline UserText translated(const char* context, const char* english) {
    return {context, english};
}

} // namespace vantrel
