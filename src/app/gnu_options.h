// The program's GNU-style options, looked at before any window is made.
//
// Only the first argument can be such an option:
//   --help       print the usage and the directories and ports in use, exit 0
//   --version    print the name and version, the copyright and the licence, exit 0
//   --preview FILE [--csv] [--title T] [--encoding=E]
//                show FILE in a window as the Zaurus's viewer lays it out
//   --encoding=E (a word of Encoding_Rows: auto, sjis, utf-8, utf-16, euc-jp;
//                also "--encoding E") in front of the rest: how the sources
//                are read (convert/encoding.h),
//                for send mode and --preview; the rest is then taken as if
//                it stood alone
//   --sheet=S    (also "--sheet S") in front, before or after --encoding, or
//                among --preview's options: the sheet of a workbook to
//                read, by name or 1-based number (app/workbook.h)
// Any other first argument that begins with "--" is a usage error. Any other
// command line is the program's own (the "/" switches) and keeps its
// meaning, text that the switches do not use included; an option word after
// the first argument is such text.
//
// Help and version texts are plain ASCII apart from the paths, which are
// printed as the system gives them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "convert/encoding.h"

namespace korvend {

enum class Gnu_Option { None, Help, Version, Preview, Usage_Error };

struct Gnu_Request {
  Gnu_Option option = Gnu_Option::None;
  // --preview:
  std::string file;
  bool csv = false;
  bool has_title = false;
  std::string title;  // as typed (system encoding)
  // Usage_Error: what is wrong, one line.
  std::string error;
  // --encoding: the choice, nothing when the option was not given ("auto"
  // given is a choice: it sets aside what the preview remembered for a file,
  // app/readings.h), and how many leading arguments gave it (they are not
  // part of the program's command line).
  std::optional<Encoding_Choice> encoding;
  // --sheet: the name or number as typed; nothing when not given.
  std::optional<std::string> sheet;
  // --port: the device (or COMn) for this run's sends, as typed; nothing
  // when not given.
  std::optional<std::string> port;
  // How many leading arguments gave --encoding, --sheet and --port.
  int encoding_args = 0;
};

// `command_line` (the arguments joined by blanks) without the first `count`
// of `args`, when it starts with them.
std::string Without_Leading_Args(const std::string& command_line, const std::vector<std::string>& args, int count);

// `args`: the arguments after the program name, as the system passed them.
Gnu_Request Parse_Gnu_Options(const std::vector<std::string>& args);

// The command line of a window run (Gnu_Option::None), parsed once:
// `command_line` (the arguments joined by blanks, as the system gives them)
// without the leading arguments that gave --encoding and --sheet, parsed by
// Parse_Command_Line, with those two options' values added from `request`.
// A start with no option whose `lone_argument` (os::Lone_Argument) is a file
// to open (File_Command_Line, app/command_line.h) is that file's line.
Command_Line Program_Command_Line(const Gnu_Request& request, const std::string& command_line,
                                  const std::vector<std::string>& args,
                                  const std::optional<std::string>& lone_argument = std::nullopt);

// What --help reports of this run.
struct Port_Fact {
  std::string device;  // the device COMn reaches now
  bool exists = false;
};
struct Help_Facts {
  std::string settings_dir;  // where KORVEND.INI (and on POSIX the comN links) are
  std::string work_dir;      // the program (work) directory
  bool per_user_work_dir = false;
  std::vector<Port_Fact> ports;  // COM1, COM2, ...
  // Windows: COMn is the system's device \\.\COMn, which Device Manager
  // numbers; there are no links to make.
  bool windows = false;
};

// The text of --help (ends with a line feed).
std::string Help_Text(const Help_Facts& facts);
// The text of --version (ends with a line feed).
std::string Version_Text(const std::string& version);
// One line for a usage error, pointing to --help.
std::string Usage_Error_Text(const std::string& error);

}  // namespace korvend
