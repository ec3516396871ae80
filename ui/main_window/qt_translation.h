#pragma once
// Qt's own texts (the standard buttons' "Oui" and "Non", the texts of its dialogs) in the
// program's language, from the translation files Qt ships.

#include <QLocale>

namespace mobrelle {

// Installs Qt's translation for `language` in place of the one installed before; answers whether
// one was found. Without one (English, or no file) Qt's built-in English texts show.
bool UseQtTranslation(const QLocale& language);

}  // namespace mobrelle
