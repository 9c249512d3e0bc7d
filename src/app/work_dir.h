// Where the work files live.
//
// The work files (KORVEND.DOW, KORVEND.CLP, KORVEND.$$$, KORVEND.STS,
// korvend.tmp) and the files named with "/F:" live in the program directory.
// A copy of the program in a folder that it may write keeps them beside the
// executable. An installed copy (a folder it cannot write, such as /usr/bin,
// or the folder the build installs the program to) uses a per-user work
// directory instead: $XDG_DATA_HOME/korvend when XDG_DATA_HOME is an absolute
// path, else $HOME/.local/share/korvend. On Windows, where there is no
// install folder to know, a copy in a folder it cannot write (C:\Program
// Files\Korvend) uses %LOCALAPPDATA%\Korvend, the per-user directory that
// the system names (os::System_Work_Dir). That directory is made at start-up.
//
// The decision is a plain function of its facts, so that tests can state the
// cases; the facts come from the system through Look_Up_Work_Dir.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvend {

struct Work_Dir_Facts {
  std::string exe_dir;        // the executable's folder, no trailing separator
  bool exe_dir_writable = false;
  std::string installed_dir;  // where the build installs the program; empty: none known
  std::string xdg_data_home;  // $XDG_DATA_HOME as given (may be empty or relative)
  std::string home;           // $HOME
  // The per-user directory that the system names itself (Windows), which
  // then stands instead of the XDG one; empty when it names none.
  std::optional<std::string> system_dir;
};

struct Work_Dir {
  std::string dir;        // the program (work) directory
  bool per_user = false;  // true: the per-user directory, not the executable's folder
};

// $XDG_DATA_HOME/korvend, else <home>/.local/share/korvend. A relative
// XDG_DATA_HOME is ignored, as the XDG rules ask. Empty when neither gives an
// absolute directory.
std::string Per_User_Work_Dir(std::string_view xdg_data_home, std::string_view home);

// The executable's folder when it may be written and is not the install
// folder; otherwise the per-user directory. When there is no per-user
// directory either (no HOME), the executable's folder is kept.
Work_Dir Choose_Work_Dir(const Work_Dir_Facts& facts);

// The facts of this process for the executable folder `exe_dir` and the
// install folder `installed_dir` (system paths); nothing is made.
Work_Dir_Facts Work_Dir_Facts_Of(const std::string& exe_dir, const std::string& installed_dir);

// True when the process may create files in `dir` (a system path).
bool Dir_Writable(const std::string& dir);

// The facts of this process for the executable folder `exe_dir` (a system
// path) and the install folder `installed_dir`, then the choice; a per-user
// directory is created (with its parents) when missing. `error` receives the
// system's reason when it cannot be made; the choice is returned all the
// same.
Work_Dir Look_Up_Work_Dir(const std::string& exe_dir, const std::string& installed_dir,
                          std::string* error = nullptr);

// The folder of the running executable (a system path, os::Program_Dir);
// "." when the system does not tell.
std::string Executable_Dir();

}  // namespace korvend
