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
//
// A file named alone (a desktop's "open with", Send to) opens the window with
// it as the transfer file (app/command_line.h, File_Command_Line). The
// instance that holds the work folder listens for later starts
// (ui/instance_link.h); a later start with a file or with nothing hands it
// over and ends, where it would otherwise say that the folder is in use. The
// window comes to the front in any case; a file arriving while it cannot
// take one (a send running, the settings screen open) is let go, as a drop
// then would be.
//
// Ends from outside (app/program.h, "Ended from outside"): the system's
// requests (ui/end_requests.h) close the open boxes and interrupt the
// program; an exit that the program does not make itself while it runs (Qt
// ends the process when the display's connection breaks: the window is
// gone) closes the port and removes the unfinished work files first, and
// ends with kExit_Window_Lost.
//
// From its first line to its end the process holds the running mark
// (os::Hold_Running_Mark), whatever it was asked to do: the installer and
// the uninstaller leave the files alone while a copy runs.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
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
#include "link/device_list.h"
#include "ui/instance_link.h"
#include "ui/end_requests.h"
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
  korvend::Preview_Subject subject;
  subject.path = request.file;
  subject.shown_path = request.file;
  subject.csv = request.csv;
  subject.title = korvend::os::Cp932_Text(request.title);
  if (!request.has_title && settings.cfg_chk_title) subject.title = settings.cfg_title;
  // The --encoding option, else what was picked for the file before.
  subject.settings_dir = korvend::os::Settings_Dir();
  subject.reading = korvend::Reading_For(request.encoding, subject.settings_dir, request.file);
  subject.sheet = request.sheet;
  subject.settings = settings;
  korvend::System_Clock clock;
  const std::unique_ptr<korvend::ui::Preview_Window> window(korvend::ui::Open_Preview_Window(subject, clock));
  window->show();
  return QApplication::exec();
}

// The program while main runs it, for an exit that comes from elsewhere.
korvend::Program* g_running = nullptr;

void End_On_Foreign_Exit() {
  korvend::Program* program = g_running;
  if (!program || program->Ended()) return;
  g_running = nullptr;
  program->End_At_Once(korvend::kExit_Window_Lost);
  std::_Exit(korvend::kExit_Window_Lost);
}

struct Running_Program {
  explicit Running_Program(korvend::Program& program) {
    g_running = &program;
    static const bool registered = std::atexit(End_On_Foreign_Exit) == 0;
    (void)registered;
  }
  ~Running_Program() { g_running = nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  korvend::os::Hold_Running_Mark();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const korvend::Gnu_Request request = korvend::Parse_Gnu_Options(args);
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
  korvend::System_Port_Devices port_devices(settings_dir);
  program.Set_Port_Devices(port_devices);
  window.Attach(&program);
  const QString server_name = korvend::ui::Instance_Server_Name(work.dir);
  program.Set_Hand_Over([&](const std::optional<std::string>& file) {
    return korvend::ui::Hand_To_Running_Instance(server_name, file);
  });
  const Running_Program running(program);
  korvend::ui::End_Requests end_requests(
      [&](int code) {
        korvend::ui::Close_Open_Boxes();
        program.Interrupt(code);
      },
      [&](int code) {
        program.End_At_Once(code);
        std::_Exit(code);
      });
  end_requests.Watch_Window(&window);

  // --encoding and --sheet in front are not part of the program's own
  // command line; the parsed line carries their values.
  program.Start_Up(work.dir, settings_dir,
                   korvend::Program_Command_Line(request, korvend::os::Command_Line(argc, argv), args,
                                                 korvend::os::Lone_Argument(argc, argv)));
  if (program.Ended()) return program.Exit_Code();

  korvend::ui::Instance_Server server(server_name, [&](const std::optional<std::string>& file) {
    if (file) program.Take_File(*file);
    window.Bring_To_Front();
  });
  if (program.Takes_Handed_Files() && !server.Listen())
    std::fprintf(stderr, "korvend: later starts cannot reach this one: no local server %s\n",
                 server_name.toLocal8Bit().constData());
  const int code = QApplication::exec();
  end_requests.Ended();
  return code;
}
