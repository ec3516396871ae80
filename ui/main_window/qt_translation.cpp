/*
 * Replaces the Qt translator installed by the previous call with one for the new language, trying
 * Qt's folder first and then the program's own.
 */
#include "ui/main_window/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace mobrelle {

bool UseQtTranslation(const QLocale& language) {
  // A QPointer turns null if the translator is deleted elsewhere, such as along with the
  // application that owns it.
  static QPointer<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  if (!QCoreApplication::instance()) return false;
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Qt's translations folder, else one beside the program (a copy that travels with it).
  for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/translations")}) {
    // The first folder where the file both loads and installs wins.
    if (translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator)) {
      installed = translator;
      return true;
    }
  }
  // The old translator is already removed at this point, so Qt's built-in English texts show.
  delete translator;
  return false;
}

}  // namespace mobrelle
