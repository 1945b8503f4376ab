#pragma once
// The program's texts in the user's language, from the one catalogue every front end
// shares.

class QCoreApplication;
class QTranslator;

namespace vantrel {

// Whether the user's first language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is Chinese.
bool userReadsChinese();

// Loads the Simplified Chinese catalogue into `translator`; false if it is missing.
bool loadChineseCatalogue(QTranslator& translator);

// Loads Qt's own Simplified Chinese texts (context menus, dialogs) from where Qt keeps its
// translations; false if they are not installed (Debian: qt6-translations-l10n).
bool loadQtChineseCatalogue(QTranslator& translator);

// The windows are Chinese whatever the locale: installs our catalogue into `application`,
// owned by it. Qt's own is not installed for the whole program, so the main window's
// message boxes keep Qt's words; the advanced window words its menus from it itself.
void installChineseForWindows(QCoreApplication& application);

// The command-line programs follow the locale: Simplified Chinese for every zh_* locale,
// the English of the code otherwise. Installed into `application`, owned by it.
void installCatalogueForLocale(QCoreApplication& application);

} // namespace vantrel
