/*
 * Turns the text of a program start into a Command_Line and finds the files that such text names.
 * Parse_Command_Line derives two upper-cased lines from one input and runs Has_Switch and
 * Switch_Value over them; File_Command_Line handles a start with one argument and reuses the same
 * switch search to decide whether that argument is a file. The other functions take paths apart or
 * look names up. No function keeps state between calls, so they may be called in any order.
 */
#include "app/command_line.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"

namespace korvend {

// A plain substring search: "/OPTION" counts as "/OPT" too. The switch names are upper case, so a
// line not yet upper-cased would miss a switch typed in small letters.
bool Has_Switch(std::string_view line, std::string_view name) {
  return line.find(name) != std::string_view::npos;
}

// For "/F:A.CSV /CSV" the rest after the colon is "A.CSV /CSV", its "/" is at 6, and the trimmed
// value is "A.CSV". A switch followed at once by "/" gives an empty string, which differs from
// nothing: the switch was there.
std::optional<std::string> Switch_Value(std::string_view line, std::string_view name) {
  const auto at = line.find(name);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(at + name.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::string(rest);
  return Trim_Blanks(rest.substr(0, slash));
}

Command_Line Parse_Command_Line(const std::string& native) {
  Command_Line cmd;
  cmd.native = native;
  cmd.text = os::Cp932_Text(native);
  cmd.given = !native.empty();
  const std::string line = Upper_Ascii(cmd.text);
  cmd.settings_mode = Has_Switch(line, kSwitch_Env);
  if (cmd.settings_mode) return cmd;
  // The name as the system spells it; upper-cased like the rest of the line.
  cmd.file = Switch_Value(Upper_Ascii_Name(native), kSwitch_File);
  cmd.title = Switch_Value(line, kSwitch_Title);
  // A title is one line: an argument that holds a line break gives its first.
  if (cmd.title) cmd.title = cmd.title->substr(0, cmd.title->find_first_of("\r\n"));
  // Neither switch text contains the other, so the order of the tests matters only for a line that
  // holds both: Cable then wins.
  if (Has_Switch(line, kSwitch_Op15)) {
    cmd.method = Send_Method::Cable;
  } else if (Has_Switch(line, kSwitch_Opt)) {
    cmd.method = Send_Method::Optical;
  }
  cmd.csv = Has_Switch(line, kSwitch_Csv);
  return cmd;
}

std::optional<Command_Line> File_Command_Line(const std::string& lone) {
  if (lone.empty()) return std::nullopt;
  // The test on the disk comes first, so the search for switches below runs only for a name that
  // is no regular file.
  if (!File_Exists(lone)) {
    if (os::Entry_Exists(lone) || lone.front() == '-') return std::nullopt;
    const std::string line = Upper_Ascii(os::Cp932_Text(lone));
    for (const std::string_view name :
         {kSwitch_Env, kSwitch_File, kSwitch_Title, kSwitch_Opt, kSwitch_Op15, kSwitch_Csv}) {
      if (Has_Switch(line, name)) return std::nullopt;
    }
  }
  Command_Line cmd;
  cmd.native = lone;
  cmd.text = os::Cp932_Text(lone);
  // With the error code, absolute() reports a failure here instead of throwing, and the name is
  // then kept as given. lexically_normal works on the text alone: "/data/a/../x.csv" becomes
  // "/data/x.csv".
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(os::Fs_Path(lone), error);
  cmd.open_file = error ? lone : os::Path_Of(absolute.lexically_normal());
  return cmd;
}

std::string File_Name_Part(std::string_view value) {
  if (Is_Utf8(value)) {
    // The system's UTF-8: every byte below 0x80 is a character of its own.
    const auto slash = value.rfind('\\');
    return std::string(slash == std::string_view::npos ? value : value.substr(slash + 1));
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    // Skips the second byte together with its lead byte. A lead byte that ends the value just ends
    // the loop.
    if (Is_Lead_Byte(c)) {
      ++i;
    } else if (c == '\\') {
      start = i + 1;
    }
  }
  return std::string(value.substr(std::min(start, value.size())));
}

bool Names_Program_Files(std::string_view path) {
  return Upper_Ascii(path).find("PROGRAM FILES") != std::string::npos;
}

// "C:\PROGRAM FILES\APPS\SALES.CSV" splits into "C:\" and a tail whose first "\" is at 13, giving
// "C:\progra~1\APPS\SALES.CSV". The replaced directory's name is not checked here.
std::string Short_Program_Files_Name(const std::string& path, std::string_view alias) {
  if (path.size() <= 3) return path;
  const std::string head = path.substr(0, 3);
  const std::string tail = path.substr(3);
  const auto slash = tail.find('\\');
  if (slash == std::string::npos) return path;
  return head + std::string(alias) + tail.substr(slash);
}

std::optional<std::string> First_Directory(const std::string& path) {
  if (path.size() <= 3) return std::nullopt;
  // The search starts at 3 to pass over the "\" of the drive's root, which would otherwise end the
  // result at "C:".
  const auto slash = path.find('\\', 3);
  if (slash == std::string::npos) return std::nullopt;
  return path.substr(0, slash);
}

std::string Upper_Ascii_Name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<std::string> Find_Program_File(const std::string& dir, const std::string& name, Entry_Kind kind) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::string exact = Join_Path(dir, name);
  if (Kind_Of(exact) == kind) return exact;

  // A file system that tells letter case apart: take a file whose name
  // differs only in the case of its ASCII letters.
  const std::string wanted = Upper_Ascii_Name(name);
  const auto names = os::Directory_Names(dir);
  if (!names) return std::nullopt;
  std::vector<std::string> matches;
  for (const std::string& entry : *names) {
    if (Upper_Ascii_Name(entry) != wanted) continue;
    const std::string candidate = Join_Path(dir, entry);
    if (Kind_Of(candidate) == kind) matches.push_back(candidate);
  }
  if (matches.empty()) return std::nullopt;
  // Taking the smallest makes the choice independent of the order in which the directory is
  // listed. The candidates share the same directory, so their names decide: "Sales.csv" comes
  // before "sales.csv", as "S" is the smaller byte.
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace korvend
