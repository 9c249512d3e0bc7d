// Korvend: starts the window with the command line.
//
// The command line is the program's arguments joined by single blanks, taken
// as the system gives them (base/platform.h), before Qt sees them. The
// settings file lives in the settings directory, which stands in for the
// Windows directory: $XDG_CONFIG_HOME/korvend, else ~/.config/korvend,
// created when missing. The work files live in the program's own directory.
// Both directories stay in the system's form, whatever their names.
#include <QApplication>

#include "app/program.h"
#include "base/host.h"
#include "base/platform.h"
#include "link/qt_comm_port.h"
#include "ui/main_window.h"
#include "ui/qt_dialogs.h"

int main(int argc, char** argv) {
  const std::string command_line = korvend::os::Command_Line(argc, argv);
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  // The program ends only by its own paths (close button, close box, ...).
  QApplication::setQuitOnLastWindowClosed(false);

  const std::string settings_dir = korvend::os::Settings_Dir();

  korvend::ui::Main_Window window;
  korvend::ui::Qt_Dialogs dialogs(&window);
  korvend::Qt_Comm_Port port(settings_dir);
  korvend::System_Clock clock;
  korvend::Program program(window, dialogs, port, clock);
  window.Attach(&program);

  program.Start_Up(korvend::os::Program_Dir(), settings_dir, command_line);
  if (program.Ended()) return program.Exit_Code();
  return QApplication::exec();
}
