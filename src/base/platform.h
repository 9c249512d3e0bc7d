// What the program needs from the operating system, in one place.
//
// Every difference between the systems lives behind this header: each one
// has its own implementation file, and the build compiles exactly one of
// them (platform_posix.cpp on Linux and other POSIX systems, platform_win.cpp
// on Windows). No other file of the program branches on the platform.
//
// Paths. A path is a std::string that holds the name in the form the system
// gives it, from the moment it enters the program (the program and settings
// directories at start-up, the file dialogs, the command line) to every open,
// rename and delete:
//   POSIX    the bytes the kernel takes, unchanged. Usually UTF-8, but any
//            bytes but NUL are kept, so a file named with raw CP932 bytes (copied
//            from an old Windows disk) stays reachable.
//   Windows  the UTF-8 form of the UTF-16 name; this file layer turns it
//            into a wide name for each call (_wfopen, MoveFileExW, ...).
// A path is never CP932 by itself. CP932 appears only where CP932 bytes are
// needed: the FILE = value of KORVEND.INI (Path_To_Cp932, Path_From_Cp932),
// and texts shown or sent (Cp932_Text). On screen, the Qt layer shows a path
// itself (ui/cp932.h).
//
// Errors. Functions that can fail say so in their result and leave the
// system's error number in errno; none of them throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"

namespace korvend::os {

// ---- paths and files

// The directory separator: '/' on POSIX, '\\' on Windows.
char Path_Separator();

// True where file names that differ only in the case of letters name the
// same file (Windows). Where they do not, the program looks a name up
// ignoring case itself, as a Windows user expects.
bool Names_Ignore_Case();

// True where the system keeps short aliases such as "progra~1" for long
// directory names (Windows).
bool Has_Short_Names();

// The short alias that the system keeps for the directory `dir` (its last
// part only, in lower case: "progra~1" for C:\Program Files on a classic
// drive); nothing when it keeps none, or none other than the name itself.
std::optional<std::string> Short_Alias(const std::string& dir);

// The std::filesystem form of a path, and back. For code that works with
// std::filesystem (directory walks, links); everything else takes the
// string itself.
std::filesystem::path Fs_Path(const std::string& path);
std::string Path_Of(const std::filesystem::path& path);

// fopen for a path; nullptr with errno on failure.
std::FILE* Open_File(const std::string& path, const char* mode);

// Puts what was written to `file` on the disk (after fflush). False with
// errno when the system could not.
bool Sync_File(std::FILE* file);

// Renames `from` to `to`, replacing a file at `to`. False with errno when it
// could not (Windows refuses to replace a file that is open elsewhere).
bool Rename_File(const std::string& from, const std::string& to);

// Lets `ms` milliseconds pass on this thread (a short wait for another
// process, never for the window: it stops the window's events).
void Sleep_Ms(int ms);

// The names (not paths) of the entries of `dir`, "." and ".." left out;
// nothing when the directory cannot be read.
std::optional<std::vector<std::string>> Directory_Names(const std::string& dir);

// True when anything is at `path` (a file, a directory, a dangling link).
bool Entry_Exists(const std::string& path);

// Makes a fresh directory from `pattern`, a path whose last six characters
// are XXXXXX (as mkdtemp does), and leaves its name in `pattern`. False with
// errno when none could be made.
bool Make_Fresh_Dir(std::string& pattern);

// The directory of the running program file.
std::string Program_Dir();

// True when the process may create files in the directory `dir` (the
// effective ids decide, as they do when a file is created).
bool Dir_Writable(const std::string& dir);

// The directory that stands in for the Windows directory, home of
// KORVEND.INI: $XDG_CONFIG_HOME/korvend (when that is an absolute path),
// else ~/.config/korvend on POSIX; %APPDATA%\Korvend on Windows (ordinary
// users cannot write the Windows directory itself). Not created here (--help
// names it without making it).
std::string Settings_Dir();

// The per-user work directory when the system names one itself: on Windows
// %LOCALAPPDATA%\Korvend (the known folder Local AppData, which stays on
// this machine), empty when the system names none; nothing on POSIX, where
// it follows XDG_DATA_HOME and HOME (app/work_dir.h). Not created here.
std::optional<std::string> System_Work_Dir();

// Where earlier versions kept KORVEND.INI, for Adopt_Settings_File: the
// Windows directory on Windows; nothing elsewhere.
std::optional<std::string> Old_Settings_Dir();

// A directory that only this user can enter, for the local socket by which a
// second start reaches the first: $XDG_RUNTIME_DIR when it is an absolute
// path to a directory of this user's with no access for others, else the
// settings directory (Settings_Dir) when it is this user's; nothing when
// neither is, and on Windows, whose named pipes live in a namespace of
// their own.
std::optional<std::string> Private_Socket_Dir();

// The command line, in the path form above (so a "/F:" value is a name as the
// system spells it). POSIX: the program's arguments after its name joined by
// single blanks (`argc` and `argv` are main's). Windows: the rest of the line
// after the program's name as the system holds it (GetCommandLineW), blanks
// kept, double quotes dropped.
std::string Command_Line(int argc, char** argv);

// The command line as one argument, for a start that names a file alone (a
// desktop's "open with", a file dropped on the program's icon, Send to):
// POSIX: argv[1] when it is the only argument (a shell has already taken
// the quotes off, and blanks in it are the name's own); Windows: the whole
// line of Command_Line above with its blanks at both ends taken off, where
// Explorer writes one quoted path. Nothing when there is no argument (POSIX:
// also when there are several). Whether it names a file is the caller's to
// judge.
std::optional<std::string> Lone_Argument(int argc, char** argv);

// ---- a lock file

// An exclusive lock on a file, held by one process at a time: POSIX takes
// an advisory flock() on the open file, Windows opens the file sharing
// nothing. The system drops it when the process ends, however it ends
// (kill -9 included), so a lock is never left behind; the file itself stays.
class File_Lock {
 public:
  enum class Outcome {
    Taken,  // this object holds the lock now
    Held,   // another holder has it (another process, or another File_Lock)
    Failed  // the file cannot be created or opened: errno says why
  };

  File_Lock() = default;
  ~File_Lock() { Release(); }
  File_Lock(const File_Lock&) = delete;
  File_Lock& operator=(const File_Lock&) = delete;

  // Takes the lock on `path`, creating the file when missing; never waits.
  // A lock this object holds already is released first.
  Outcome Take(const std::string& path);
  void Release();
  bool Holds() const { return handle_ != -1; }

 private:
  std::intptr_t handle_ = -1;  // the descriptor or HANDLE
};

// ---- the running mark

// The name of the mark that a running Korvend holds, for its installer and
// uninstaller (packaging/windows/korvend.nsi names it too). In the Global
// namespace: a copy that any user runs, in any session, keeps the files of an
// all-users install from being replaced or removed under it. Another user's
// mark cannot be opened for anything but existence (ERROR_ACCESS_DENIED),
// which is what the installer asks.
inline constexpr char kRunning_Mark[] = "Global\\Korvend-Running";

// Holds the running mark until the process ends (the system drops it then,
// however the process ends). Windows: the named mutex kRunning_Mark, never
// released or closed; a second copy opens the same mutex, and when another
// user's copy made it, this one fails with access denied while the mark
// stands anyway. POSIX: nothing (a package manager replaces the files of a
// running program without harm). False, with errno, when the system could
// not make the mark; the program runs on without it.
bool Hold_Running_Mark();

// The system's own text for the failure that left `os_errno` (in the path
// form above; not CP932), in the user's language where the system has one.
// POSIX: strerror. Windows: the message of the Win32 error behind it
// (FormatMessageW), so a file that another program holds open is named so,
// not merely "access denied"; the C runtime's English text only where
// Windows has none.
std::string Error_Text(int os_errno);

// Writes `text` (in the path form above, UTF-8 on Windows) for the user, as
// a command-line program does: to standard output, or with `to_error` to
// standard error. POSIX: the stream itself. Windows, where the program is a
// windowed one without a console of its own: to the standard handle when the
// caller gave one (a file, a pipe: UTF-8 bytes; a console: its characters),
// else to the console of the program that started it (cmd.exe, PowerShell),
// else in a message box. False when it could not be written.
bool Write_User_Text(const std::string& text, bool to_error);

// ---- CP932

// The CP932 form of `path`, for the FILE = value of KORVEND.INI; nothing when
// the path holds a character that CP932 cannot write, or only as a stand-in
// that reads back as another (¥ as a backslash). Taken part by part between
// separators: a UTF-8 part is converted; a part that is not UTF-8 but is
// valid CP932 (a raw CP932 name) is kept as its bytes.
std::optional<std::string> Path_To_Cp932(const std::string& path);

// As Path_To_Cp932, but a part that CP932 cannot write keeps its own bytes,
// so that writing and reading KORVEND.INI give back the same path on this
// disk whatever it holds.
std::string Path_To_Cp932_Keeping(const std::string& path);

// The path for a CP932 value of KORVEND.INI. Each part between separators is
// taken in its converted form (UTF-8) when a file or directory of that name
// exists, else as its raw bytes when one of those exists (a raw CP932 name on
// disk), else converted; bytes that are no CP932 stay as they are.
std::string Path_From_Cp932(std::string_view cp932);

// One name converted by the system's own tables, under the path conversions
// above (which are the same everywhere): the CP932 bytes of UTF-8 `utf8` that
// convert back to exactly `utf8`, nothing when a character has no such form
// or `utf8` is no UTF-8; and the UTF-8 text of `cp932`, nothing when it is no
// valid CP932.
std::optional<std::string> Exact_Cp932_Of_Utf8(std::string_view utf8);
std::optional<std::string> Utf8_Of_Cp932(std::string_view cp932);
// The CP932 bytes that show UTF-8 `utf8` on screen, for Cp932_Text below: as
// Exact_Cp932_Of_Utf8, or with the system's own stand-ins where it has them
// (POSIX's iconv shows 〜 as ～); nothing when a character has no form.
std::optional<std::string> Shown_Cp932_Of_Utf8(std::string_view utf8);

// A system text (a path, an argument, an error text of the system) as CP932,
// for the screen, a message or the data. Taken part by part between "/"
// characters (the parts of a path, the switches of a command line): a part
// that is not UTF-8 is taken as CP932 already and kept; in a UTF-8 part each
// character that CP932 lacks becomes "?".
std::string Cp932_Text(std::string_view text);

// ---- clocks

// Milliseconds on a clock that only moves forward.
std::int64_t Monotonic_Ms();

// The local date and time.
Local_Time Local_Now();

}  // namespace korvend::os
