// Korvend: starts the window with the command line.
//
// The command line is the program's arguments joined by single blanks, in
// CP932. The settings file lives in the settings directory, which stands in
// for the Windows directory: $XDG_CONFIG_HOME/korvend, else ~/.config/korvend,
// created when missing. The work files live in the program's own directory.
#include <QApplication>
#include <QDir>
#include <QStringList>

#include "app/program.h"
#include "base/host.h"
#include "link/qt_comm_port.h"
#include "ui/cp932.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

namespace {

QString Settings_Directory() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  const QString dir = base + QStringLiteral("/korvend");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  // The program ends only by its own paths (close button, close box, ...).
  QApplication::setQuitOnLastWindowClosed(false);

  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  const std::string command_line = korvend::ui::To_Cp932(args.join(QLatin1Char(' ')));
  const QString settings_dir = Settings_Directory();

  korvend::ui::Main_Window window;
  korvend::ui::Qt_Dialogs dialogs(&window);
  korvend::Qt_Comm_Port port(korvend::ui::Program_Path_Of(settings_dir));
  korvend::System_Clock clock;
  korvend::Program program(window, dialogs, port, clock);
  window.Attach(&program);

  program.Start_Up(korvend::ui::Program_Path_Of(QCoreApplication::applicationDirPath()),
                   korvend::ui::Program_Path_Of(settings_dir), command_line);
  if (program.Ended()) return program.Exit_Code();
  return QApplication::exec();
}
