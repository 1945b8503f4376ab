#include "translations/catalogue.h"

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace vantrel {

bool userReadsChinese() {
    const auto languages = QLocale::system().uiLanguages();
    return !languages.isEmpty() && QLocale(languages.front()).language() == QLocale::Chinese;
}

bool loadChineseCatalogue(QTranslator& translator) {
    return translator.load(QStringLiteral(":/i18n/vantrel_zh_CN.qm"));
}

} // namespace vantrel
