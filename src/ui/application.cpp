/*
 * Sets the style and the quit rule, then tries two directories in turn for Qt's Japanese texts and
 * installs the translator only once a load has succeeded.
 */
#include "ui/application.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace korvend::ui {

bool Set_Up_Application(QApplication& app) {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setQuitOnLastWindowClosed(false);

  // The window speaks Japanese whatever the system's language: Qt's texts
  // follow it.
  auto* translator = new QTranslator(&app);
  const QString name = QStringLiteral("qtbase_ja");
  const bool found =
      translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
  if (!found) {
    delete translator;
    return false;
  }
  // Installing takes no ownership; the parent `app` keeps the translator alive.
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace korvend::ui
