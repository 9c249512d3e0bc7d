// Korvend: starts the window with the command line.
//
// The command line is the program's arguments joined by single blanks, in
// CP932: all of them. Qt is given no argument but the program name, so an
// argument such as "-reverse" or "-style" is the program's, not Qt's.
//
// The settings file lives in the settings directory, which stands in for the
// Windows directory: $XDG_CONFIG_HOME/korvend, else ~/.config/korvend,
// created when missing. The work files live in the program's own directory.
#include <QApplication>
#include <QDir>
#include <QStringList>

#include "app/program.h"
#include "base/host.h"
#include "link/qt_comm_port.h"
#include "ui/application.h"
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
  char fallback_name[] = "korvend";
  int qt_argc = 1;
  char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
  QApplication app(qt_argc, qt_argv);
  korvend::ui::Set_Up_Application(app);

  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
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
