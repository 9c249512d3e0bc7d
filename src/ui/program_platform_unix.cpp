/*
 * Finds and creates the settings directory under the user's configuration base, and builds the Qt
 * serial port from it.
 */
#include <QDir>

#include "link/qt_comm_port.h"
#include "ui/cp932.h"
#include "ui/program_platform.h"

namespace korvend::ui {

QString Settings_Directory() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative value counts as unset, so the working directory does not decide the place.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  const QString dir = base + QStringLiteral("/korvend");
  QDir().mkpath(dir);
  return dir;
}

std::unique_ptr<Comm_Port> Program_Port(const QString& settings_dir) {
  return std::make_unique<Qt_Comm_Port>(Program_Path_Of(settings_dir));
}

}  // namespace korvend::ui
