#pragma once
// The program's texts in the user's language, from the one catalogue every front end
// shares.

class QTranslator;

namespace vantrel {

// Whether the user's first language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) is Chinese.
bool userReadsChinese();

// Loads the Simplified Chinese catalogue into `translator`; false if it is missing.
bool loadChineseCatalogue(QTranslator& translator);

} // namespace vantrel
