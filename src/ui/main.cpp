// Korvend: starts the window with the command line.
//
// The options --help, --version and --preview (app/gnu_options.h) are looked
// at first, before anything of the window is made. Otherwise the command line
// is the whole line after the program's name, as the system gives it
// (base/platform.h). Qt is given no argument but the program name, so an
// argument such as "-reverse" or "-style" is the program's, not Qt's. The
// settings file lives in the settings directory, which stands in for the
// Windows directory: $XDG_CONFIG_HOME/korvend, else ~/.config/korvend,
// created when missing. The work files live in the program directory: the
// executable's own folder, or for an installed copy (on Windows: a folder it
// cannot write) the per-user work directory (app/work_dir.h), created when
// missing. Both directories stay in the system's form, whatever their names.
// From its first line to its end the process holds the running mark
// (os::Hold_Running_Mark), whatever it was asked to do: the installer and
// the uninstaller leave the files alone while a copy runs.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gnu_options.h"
#include "app/preview.h"
#include "app/program.h"
#include "app/readings.h"
#include "app/work_dir.h"
#include "base/files.h"
#include "base/host.h"
#include "base/platform.h"
#include "settings/settings.h"
#include "ui/application.h"
#include "ui/cp932.h"
#include "ui/main_window.h"
#include "ui/preview_window.h"
#include "ui/program_port.h"
#include "ui/qt_dialogs.h"

#ifndef KORVEND_VERSION
#define KORVEND_VERSION "unknown"
#endif
#ifndef KORVEND_INSTALLED_BINDIR
#define KORVEND_INSTALLED_BINDIR ""
#endif

namespace {

std::string Settings_Directory() {
  const std::string dir = korvend::os::Settings_Dir();
  std::error_code ec;
  std::filesystem::create_directories(korvend::os::Fs_Path(dir), ec);
  // A KORVEND.INI that an earlier version kept in the Windows directory is
  // read from the new place from now on.
  if (const auto old_dir = korvend::os::Old_Settings_Dir()) korvend::Adopt_Settings_File(dir, *old_dir);
  return dir;
}

// The last part of a path, as the screen shows it.
QString Shown_File_Name(const std::string& path) {
  const QString shown = korvend::ui::Path_Screen_Text(path);
  return shown.mid(shown.lastIndexOf(QLatin1Char(korvend::os::Path_Separator())) + 1);
}

int Print_Help() {
  korvend::Help_Facts facts;
  const std::string settings_dir = korvend::os::Settings_Dir();
  facts.settings_dir = settings_dir;
  // --help makes nothing: the work directory is named as it would be chosen.
  const korvend::Work_Dir work =
      korvend::Choose_Work_Dir(korvend::Work_Dir_Facts_Of(korvend::Executable_Dir(), KORVEND_INSTALLED_BINDIR));
  facts.work_dir = work.dir;
  facts.per_user_work_dir = work.per_user;
  korvend::ui::Add_Port_Facts(settings_dir, facts);
  return korvend::os::Write_User_Text(korvend::Help_Text(facts), false) ? 0 : 2;
}

int Run_Preview(char** argv, const korvend::Gnu_Request& request) {
  // A file that cannot be read is a wrong command line: said without a window.
  if (const int error = korvend::Preview_Source_Error(request.file)) {
    std::fprintf(stderr, "korvend: cannot read '%s': %s\n", request.file.c_str(), std::strerror(error));
    return 2;
  }
  // Qt sees the program name only: the arguments are the preview's.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  korvend::Settings settings = korvend::Default_Settings();
  const std::string ini = korvend::Join_Path(korvend::os::Settings_Dir(), "KORVEND.INI");
  if (korvend::File_Exists(ini)) korvend::Load_Env(settings, ini, 1);
  std::string title = korvend::os::Cp932_Text(request.title);
  if (!request.has_title && settings.cfg_chk_title) title = settings.cfg_title;
  korvend::System_Clock clock;
  // The --encoding option, else what was picked for the file before.
  const std::string settings_dir = korvend::os::Settings_Dir();
  const korvend::Encoding_Choice reading = korvend::Reading_For(request.encoding, settings_dir, request.file);
  const korvend::Preview preview =
      korvend::Make_Preview(request.file, request.csv, title, settings, clock, reading, request.sheet);
  korvend::ui::Preview_Window window(preview, Shown_File_Name(request.file), reading,
                                     [&](korvend::Encoding_Choice choice) {
                                       return korvend::Reread_Preview(request.file, request.csv, title, settings,
                                                                      clock, settings_dir, choice, request.sheet);
                                     },
                                     [&](const std::string& sheet) {
                                       // A workbook is read by its format: the reading does not apply.
                                       return korvend::Make_Preview(request.file, request.csv, title, settings, clock,
                                                                    reading, sheet);
                                     });
  window.show();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  korvend::os::Hold_Running_Mark();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const korvend::Gnu_Request request = korvend::Parse_Gnu_Options(args);
  // --encoding in front is not part of the program's own command line.
  const std::string command_line =
      korvend::Without_Leading_Args(korvend::os::Command_Line(argc, argv), args, request.encoding_args);
  switch (request.option) {
    case korvend::Gnu_Option::Help:
      return Print_Help();
    case korvend::Gnu_Option::Version:
      return korvend::os::Write_User_Text(korvend::Version_Text(KORVEND_VERSION), false) ? 0 : 2;
    case korvend::Gnu_Option::Usage_Error:
      korvend::os::Write_User_Text(korvend::Usage_Error_Text(request.error), true);
      return 2;
    case korvend::Gnu_Option::Preview:
      return Run_Preview(argv, request);
    case korvend::Gnu_Option::None:
      break;
  }

  char fallback_name[] = "korvend";
  int qt_argc = 1;
  char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
  QApplication app(qt_argc, qt_argv);
  korvend::ui::Set_Up_Application(app);

  const std::string settings_dir = Settings_Directory();
  std::string work_dir_error;
  const korvend::Work_Dir work =
      korvend::Look_Up_Work_Dir(korvend::os::Program_Dir(), KORVEND_INSTALLED_BINDIR, &work_dir_error);
  if (!work_dir_error.empty())
    std::fprintf(stderr, "korvend: cannot make the work directory %s: %s\n", work.dir.c_str(),
                 work_dir_error.c_str());

  korvend::ui::Main_Window window;
  korvend::ui::Qt_Dialogs dialogs(&window);
  const std::unique_ptr<korvend::Comm_Port> port = korvend::ui::Program_Port(settings_dir);
  korvend::System_Clock clock;
  korvend::Program program(window, dialogs, *port, clock);
  if (request.encoding) program.Set_Encoding_Choice(*request.encoding);
  if (request.sheet) program.Set_Sheet_Choice(*request.sheet);
  window.Attach(&program);

  program.Start_Up(work.dir, settings_dir, command_line);
  if (program.Ended()) return program.Exit_Code();
  return QApplication::exec();
}
