#include "ui/common/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <array>

namespace vantrel::ui {

namespace {
const QString kYahei = QStringLiteral("微软雅黑");
const QString kSongti = QStringLiteral("宋体");
const QString kMsSansSerif = QStringLiteral("MS Sans Serif");

// Windows asks a face for a character height of points * 96 / 72 pixels, rounded.
int requestedHeight(int points) {
    return (points * 96 + 36) / 72;
}

// The face's cell as a multiple of its em, in 1/1000: usWinAscent + usWinDescent over
// unitsPerEm. 微软雅黑 leaves generous room above and below; 宋体's cell is its em.
constexpr int kYaheiCellPerMille = 1320;
constexpr int kSongtiCellPerMille = 1000;

IntendedMetrics scalable(int points, int cellPerMille) {
    const int height = requestedHeight(points);
    return {height, (height * cellPerMille + 500) / 1000};
}

// MS Sans Serif is a bitmap face; at 96 dots per inch it comes in these sizes. Windows
// takes the largest whose characters are no taller than asked for (the smallest when all
// are), so 9 points draws as 8.
constexpr std::array<IntendedMetrics, 3> kSansSerifSizes{{{11, 13}, {13, 16}, {16, 20}}};

QFont regular(const QString& family) {
    QFont font(family);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// The largest pixel size, from the intended character height down, whose lines are no
// further apart than the intended pitch; the substitute's own proportions decide how
// much smaller that is.
QFont sizedFor(const QString& family, IntendedMetrics intended) {
    QFont font = regular(family);
    for (int pixels = intended.characterHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).lineSpacing() <= intended.linePitch) {
            break;
        }
    }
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

IntendedMetrics yaheiMetrics(int points) {
    return scalable(points, kYaheiCellPerMille);
}

IntendedMetrics songtiMetrics(int points) {
    return scalable(points, kSongtiCellPerMille);
}

IntendedMetrics sansSerifMetrics(int points) {
    const int height = requestedHeight(points);
    IntendedMetrics chosen = kSansSerifSizes.front();
    for (const IntendedMetrics& size : kSansSerifSizes) {
        if (size.characterHeight <= height) {
            chosen = size;
        }
    }
    return chosen;
}

QFont yaheiFont(int points) {
    return sizedFor(kYahei, yaheiMetrics(points));
}
QFont songtiFont(int points) {
    return sizedFor(kSongti, songtiMetrics(points));
}
QFont sansSerifFont(int points) {
    return sizedFor(kMsSansSerif, sansSerifMetrics(points));
}

} // namespace vantrel::ui
