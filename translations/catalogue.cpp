#include "translations/catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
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

bool loadQtChineseCatalogue(QTranslator& translator) {
    return translator.load(QStringLiteral("qtbase_zh_CN"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

void installChineseForWindows(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (loadChineseCatalogue(*translator)) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

void installCatalogueForLocale(QCoreApplication& application) {
    if (userReadsChinese()) {
        installChineseForWindows(application);
    }
}

} // namespace vantrel
