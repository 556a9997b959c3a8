#include "frontend/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool LoadCroatianCatalogue() {
  const QLocale croatian(QLocale::Croatian, QLocale::Croatia);
  QLocale::setDefault(croatian);
  // Owned by the application: it lives as long as the texts are needed.
  auto* catalogue = new QTranslator(QCoreApplication::instance());
  if (!catalogue->load(croatian, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete catalogue;
    return false;
  }
  QCoreApplication::installTranslator(catalogue);
  return true;
}
