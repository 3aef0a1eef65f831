/*
 * Loads Qt's base texts into a translator that the application owns, then installs it.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallGermanTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Otherwise the failed translator would stay the application's child until exit.
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
