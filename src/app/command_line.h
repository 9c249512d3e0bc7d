// The command line and its switches.
//
// The command line is one string, the program's arguments joined by single
// blanks. The program holds it twice: in CP932 for the switches, the title
// and the messages, and in the system's form for the "/F:" name. It is
// upper-cased first (ASCII letters only, so Japanese text passes unchanged),
// then searched for the switches "/ENV", "/F:", "/T:", "/OPT", "/OP15" and
// "/CSV". A switch counts when its text occurs anywhere in
// the line; of several occurrences only the first counts. The value of "/F:"
// and "/T:" starts right after the colon: up to the next "/" with blanks
// removed at both ends, or, when no "/" follows, the whole rest of the line
// unchanged (trailing blanks included).
//
// Every switch begins with "/" (2F), which is never the second byte of a
// double-byte character, so a byte search finds only real switches.
//
// The program parses its command line once, at start-up, into a
// Command_Line (Parse_Command_Line; the GNU-style options in front of it are
// added by Program_Command_Line, app/gnu_options.h), and every later step
// reads that value: the run mode, the first screen, the send plan.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"
#include "convert/encoding.h"
#include "link/send_plan.h"

namespace korvend {

// The command line of one run, parsed.
struct Command_Line {
  std::string text;    // CP932, as the program was started (os::Cp932_Text)
  std::string native;  // the same in the system's form
  // Not empty: a command-line run (send or settings mode). False for a file
  // named alone (open_file), which opens the interactive window.
  bool given = false;
  // "/ENV": settings mode. It sets aside every other switch: with it the
  // four below stay empty.
  bool settings_mode = false;
  // "/F:": its value from the line in the system's form, upper-cased
  // (Upper_Ascii_Name), directory part included; only its name counts, looked
  // up in the program directory (Find_Program_File).
  std::optional<std::string> file;
  // "/T:": its value from the CP932 line, upper-cased, up to its first CR or
  // LF (an argument cannot hold a NUL): the viewer title. A double quote in
  // it stays; the F record's writer makes it a blank (Fit_Title).
  std::optional<std::string> title;
  // "/OP15" (Cable), else "/OPT" (Optical): the method of this run's sends,
  // in place of the setting; nothing without either.
  std::optional<Send_Method> method;
  bool csv = false;  // "/CSV": the transfer file is CSV data
  // The GNU-style options in front of the line (app/gnu_options.h):
  // --encoding's choice, --sheet's name or number and --port's device as
  // typed.
  std::optional<Encoding_Choice> encoding;
  std::optional<std::string> sheet;
  std::optional<std::string> port;
  // A file named alone on the command line (File_Command_Line): the run is
  // interactive (`given` stays false) with this file, in the system's form
  // and made absolute, as the transfer file.
  std::optional<std::string> open_file;
};

// Parses the program's own command line (the "/" switches), `native` in the
// system's form, by the rules above.
Command_Line Parse_Command_Line(const std::string& native);

// A start that names one file (a desktop's "open with", a drop on the
// program's icon, Windows's Send to; os::Lone_Argument gives the argument).
// `lone` is taken as a file to open when it names an existing regular file,
// whatever text it holds ("~/envoy/x.csv" holds "/ENV"), or when it names
// none but holds none of the switches and does not begin with "-" (a missing
// "x.csv": the program then says that the file is not there). Anything else
// (a directory, "/ENV", "-reverse") keeps its meaning as the program's own
// line: nothing here. The line's `text` and `native` are `lone`;
// `open_file` is its absolute form (against the current directory).
std::optional<Command_Line> File_Command_Line(const std::string& lone);

inline constexpr std::string_view kSwitch_Env = "/ENV";
inline constexpr std::string_view kSwitch_File = "/F:";
inline constexpr std::string_view kSwitch_Title = "/T:";
inline constexpr std::string_view kSwitch_Opt = "/OPT";
inline constexpr std::string_view kSwitch_Op15 = "/OP15";
inline constexpr std::string_view kSwitch_Csv = "/CSV";

// True when `line` (already upper-cased) holds the switch.
bool Has_Switch(std::string_view line, std::string_view name);

// The value of "/F:" or "/T:" in `line` (already upper-cased) by the rule
// above; nothing when the switch is absent.
std::optional<std::string> Switch_Value(std::string_view line, std::string_view name);

// The text after the last "\" of `value` (all of it when it has none). A
// value that is not UTF-8 is taken as CP932 and the search walks its
// characters, so the second byte of a double-byte character (表 is 95 5C) is
// never taken for a "\".
std::string File_Name_Part(std::string_view value);

// The short form of a path whose first directory below the drive is
// "PROGRAM FILES": head (the first three characters, "C:\") + `alias` +
// the rest from the next "\" on. A path with no "\" after its first three
// characters is returned unchanged. Only Windows knows such short names; the
// program applies this there alone, with the alias that the system gives
// the directory (progra~1 for the first PROGRAM FILES of a classic drive).
std::string Short_Program_Files_Name(const std::string& path, std::string_view alias = "progra~1");

// The drive and first directory below it of `path` ("C:\PROGRAM FILES" for
// C:\PROGRAM FILES\APPS\SALES.CSV): the part that Short_Program_Files_Name
// replaces. Nothing when no "\" follows that directory.
std::optional<std::string> First_Directory(const std::string& path);

// True when the path, upper-cased, contains "PROGRAM FILES".
bool Names_Program_Files(std::string_view path);

// Upper-cases the ASCII letters of a name in the system's form, byte by
// byte: in UTF-8 every byte below 0x80 is a character of its own. (A raw
// CP932 name may have a trail byte changed; names are only ever compared in
// this form, so such a name is still found.)
std::string Upper_Ascii_Name(std::string_view name);

// The existing regular file named `name` in `dir` (both in the system's
// form): the exact name when such a file exists, otherwise the first (in byte
// order) of the files whose names equal `name` ignoring the case of ASCII
// letters (Upper_Ascii_Name). An empty name, "." and ".." name no file, and
// directories are never taken. Nothing when no file fits (also when the
// directory cannot be read). With `kind` Other, the same for the entries
// that are there but are no regular file (a directory, a FIFO, a link to a
// device: Kind_Of, base/files.h), to tell the user so; nothing is opened.
std::optional<std::string> Find_Program_File(const std::string& dir, const std::string& name,
                                             Entry_Kind kind = Entry_Kind::File);

}  // namespace korvend
