#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace vantrel::ui {

namespace {
const QString kYahei = QStringLiteral("微软雅黑");
const QString kSongti = QStringLiteral("宋体");
const QString kMsSansSerif = QStringLiteral("MS Sans Serif");

QFont regular(const QString& family, int points) {
    QFont font(family, points);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}
} // namespace

void installFontSubstitutes() {
    static const bool installed = [] {
        const QStringList chinese{QStringLiteral("WenQuanYi Micro Hei"),
                                  QStringLiteral("Noto Sans CJK SC")};
        QFont::insertSubstitutions(kYahei,
                                   QStringList{QStringLiteral("Microsoft YaHei")} + chinese);
        QFont::insertSubstitutions(kSongti, QStringList{QStringLiteral("SimSun")} + chinese);
        // The platform's own sans; Chinese captions in it fall back through fontconfig.
        QFont::insertSubstitution(kMsSansSerif,
                                  QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        return true;
    }();
    (void)installed;
}

QFont yaheiFont(int points) {
    return regular(kYahei, points);
}
QFont songtiFont(int points) {
    return regular(kSongti, points);
}
QFont sansSerifFont(int points) {
    return regular(kMsSansSerif, points);
}

} // namespace vantrel::ui
