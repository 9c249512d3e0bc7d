// Korvend: starts the window with the command line.
//
// The command line is the program's arguments joined by single blanks, in
// CP932. The settings file lives in the settings directory, which stands in
// for the Windows directory (ui/program_platform.h). The work files live in
// the program's own directory.
#include <QApplication>
#include <QStringList>

#include "app/program.h"
#include "base/host.h"
#include "ui/cp932.h"
#include "ui/main_window.h"
#include "ui/program_platform.h"
#include "ui/qt_dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  // The program ends only by its own paths (close button, close box, ...).
  QApplication::setQuitOnLastWindowClosed(false);

  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  const std::string command_line = korvend::ui::To_Cp932(args.join(QLatin1Char(' ')));
  const QString settings_dir = korvend::ui::Settings_Directory();

  korvend::ui::Main_Window window;
  korvend::ui::Qt_Dialogs dialogs(&window);
  const std::unique_ptr<korvend::Comm_Port> port = korvend::ui::Program_Port(settings_dir);
  korvend::System_Clock clock;
  korvend::Program program(window, dialogs, *port, clock);
  window.Attach(&program);

  program.Start_Up(korvend::ui::Program_Path_Of(QCoreApplication::applicationDirPath()),
                   korvend::ui::Program_Path_Of(settings_dir), command_line);
  if (program.Ended()) return program.Exit_Code();
  return QApplication::exec();
}
