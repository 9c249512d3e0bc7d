/*
 * Puts the settings directory under the roaming application data folder and supplies the Win32
 * port, which needs no directory.
 */
#include <shlobj.h>
#include <windows.h>

#include <QDir>

#include "link/win_comm_port.h"
#include "ui/program_platform.h"

namespace korvend::ui {

QString Settings_Directory() {
  QString base;
  PWSTR roaming = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming) == S_OK) {
    base = QString::fromWCharArray(roaming);
  }
  // Needed after a failed call too; a null pointer is accepted.
  CoTaskMemFree(roaming);
  // Without the known folder, the home directory is the base.
  if (base.isEmpty()) base = QDir::homePath();
  const QString dir = QDir::toNativeSeparators(base + QStringLiteral("/Korvend"));
  QDir().mkpath(dir);
  return dir;
}

std::unique_ptr<Comm_Port> Program_Port(const QString&) { return std::make_unique<Win_Comm_Port>(); }

}  // namespace korvend::ui
