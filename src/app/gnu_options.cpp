/*
 * Turns the program's arguments into a Gnu_Request and builds the help, version and error texts
 * and the command line of a window run. Parse_Gnu_Options takes --encoding, --sheet and --port off
 * the front and counts the arguments they used in encoding_args; Program_Command_Line cuts that
 * many off the joined line before the "/" switches are parsed, so both need the same argument
 * list. The option readers share one convention: 0 for another argument, a positive count of
 * arguments used, or -1 with an error text. Nothing is printed here; the caller gets the strings.
 */
#include "app/gnu_options.h"

namespace korvend {

namespace {

// "--encoding=E" or "--encoding E" at args[at]: the number of arguments it
// takes (0 when there is none there), or -1 with `error` set.
int Encoding_Option(const std::vector<std::string>& args, std::size_t at, std::optional<Encoding_Choice>& choice,
                    std::string& error) {
  // `at` may be one past the end, as when the leading options were the whole line, so this test
  // has to come before args[at].
  if (at >= args.size()) return 0;
  const std::string& arg = args[at];
  std::string value;
  int taken = 1;
  // "--encoding=" has 11 characters: "--encoding=utf-8" leaves "utf-8".
  if (arg.rfind("--encoding=", 0) == 0) {
    value = arg.substr(11);
  } else if (arg == "--encoding") {
    if (at + 1 >= args.size()) {
      error = "option '--encoding' needs " + Encoding_Choice_Words();
      return -1;
    }
    // The next argument is the value whatever it looks like: "--encoding --preview" takes
    // "--preview" as the encoding's name.
    value = args[at + 1];
    taken = 2;
  } else {
    return 0;
  }
  Encoding_Choice named;
  if (!Parse_Encoding_Choice(value, named)) {
    error = "unknown encoding '" + value + "' (" + Encoding_Choice_Words() + ")";
    return -1;
  }
  // Set only after a successful parse, so an unknown word leaves an earlier choice as it was.
  choice = named;
  return taken;
}

// "--NAME=VALUE" or "--NAME VALUE" at args[at], VALUE not empty (`what`
// says what it is, for the error): as Encoding_Option.
int Value_Option(const std::vector<std::string>& args, std::size_t at, const std::string& name, const char* what,
                 std::optional<std::string>& value, std::string& error) {
  if (at >= args.size()) return 0;
  const std::string& arg = args[at];
  const std::string option = "--" + name;
  int taken = 1;
  // The "=" is part of the comparison, so "--sheets=2" is not taken for --sheet. For "--port=COM3"
  // the option has 6 characters and the value starts at 7.
  if (arg.rfind(option + "=", 0) == 0) {
    value = arg.substr(option.size() + 1);
  } else if (arg == option && at + 1 < args.size()) {
    value = args[at + 1];
    taken = 2;
  } else if (arg == option) {
    // An option at the end of the line becomes an empty value, so that the one test below also
    // reports "--sheet=" and an empty next argument.
    value = "";
  } else {
    return 0;
  }
  // Every branch that gets here has set `value`, so it may be dereferenced. Unlike
  // Encoding_Option, `value` is already overwritten when -1 is returned; a caller has to stop on
  // -1 and not use it.
  if (value->empty()) {
    error = "option '" + option + "' needs " + what;
    return -1;
  }
  return taken;
}

int Sheet_Option(const std::vector<std::string>& args, std::size_t at, std::optional<std::string>& sheet,
                 std::string& error) {
  return Value_Option(args, at, "sheet", "a sheet's name or number", sheet, error);
}

}  // namespace

// Rebuilds the leading arguments with single blanks and cuts that text off. With count 2, "--sheet
// 2 /F:A.CSV" loses "--sheet 2" and then the blank, leaving "/F:A.CSV". With count 0 the prefix is
// empty and matches any line.
std::string Without_Leading_Args(const std::string& command_line, const std::vector<std::string>& args, int count) {
  std::string prefix;
  for (int i = 0; i < count && i < static_cast<int>(args.size()); ++i) prefix += (i ? " " : "") + args[i];
  // A line spelled differently from the joined arguments is returned whole, the leading options
  // still in it.
  if (command_line.rfind(prefix, 0) != 0) return command_line;
  std::string rest = command_line.substr(prefix.size());
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return rest;
}

Gnu_Request Parse_Gnu_Options(const std::vector<std::string>& all_args) {
  Gnu_Request request;
  std::string encoding_error;
  // --encoding, --sheet and --port in front, in any order, each once (a
  // second one is then the first of the rest: an unknown option).
  int leading = 0;
  // Three rounds for three options, as one round takes at most one of them. "--port=COM3
  // --encoding=utf-8 --preview A.CSV" takes 1, 1 and 0 arguments, so `leading` ends at 2 and
  // "--preview" is the first of the rest.
  for (int round = 0; round < 3; ++round) {
    const auto at = static_cast<std::size_t>(leading);
    // An option that is already set is not tried again, which leaves its repeat in place. The next
    // readers run only while `taken` is 0, so after a -1 the error text is not overwritten.
    int taken = request.encoding ? 0 : Encoding_Option(all_args, at, request.encoding, encoding_error);
    if (taken == 0 && !request.sheet) taken = Sheet_Option(all_args, at, request.sheet, encoding_error);
    if (taken == 0 && !request.port)
      taken = Value_Option(all_args, at, "port", "a device or COMn", request.port, encoding_error);
    if (taken < 0) {
      request.option = Gnu_Option::Usage_Error;
      request.error = encoding_error;
      return request;
    }
    leading += taken;
  }
  request.encoding_args = leading;
  // `leading` cannot pass the end: a reader counts a second argument only after checking that it
  // is there.
  const std::vector<std::string> args(all_args.begin() + leading, all_args.end());
  // Nothing is left: the option stays None, a window run that keeps the values read so far.
  if (args.empty()) return request;
  const std::string& first = args.front();
  if (first == "--help") {
    request.option = Gnu_Option::Help;
  } else if (first == "--version") {
    request.option = Gnu_Option::Version;
  } else if (first == "--preview") {
    request.option = Gnu_Option::Preview;
    // Overwrites the Preview set above and returns a copy of `request`; fields read before the
    // error stay filled in beside it.
    const auto fail = [&](std::string why) {
      request.option = Gnu_Option::Usage_Error;
      request.error = std::move(why);
      return request;
    };
    bool has_file = false;
    // Starts after "--preview" itself. The file and the options may come in any order.
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg == "--csv") {
        request.csv = true;
      } else if (arg == "--title") {
        if (i + 1 >= args.size()) return fail("option '--title' needs a title");
        // has_title tells an empty title that was given from none at all. As with --encoding, the
        // next argument is taken as it stands: "--title --csv" makes "--csv" the title.
        request.has_title = true;
        request.title = args[++i];
      } else if (arg.rfind("--title=", 0) == 0) {
        request.has_title = true;
        request.title = arg.substr(8);
      } else if (const int taken = Encoding_Option(args, i, request.encoding, encoding_error); taken != 0) {
        // No check for an earlier choice here: a later --encoding or --sheet replaces one given
        // before, also one in front of --preview.
        if (taken < 0) return fail(encoding_error);
        // The loop adds one itself, so only the extra argument is skipped: 2 taken moves `i` by 1
        // here, 1 taken by 0.
        i += static_cast<std::size_t>(taken - 1);
      } else if (const int sheet_taken = Sheet_Option(args, i, request.sheet, encoding_error); sheet_taken != 0) {
        if (sheet_taken < 0) return fail(encoding_error);
        i += static_cast<std::size_t>(sheet_taken - 1);
      } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
        // --port is read only in front, so "--preview A.CSV --port=COM3" ends here. A bare "--" or
        // a word with a single "-" goes on and counts as the file.
        return fail("unknown option '" + arg + "' for --preview");
      } else if (has_file) {
        return fail("--preview takes one file, not also '" + arg + "'");
      } else {
        request.file = arg;
        has_file = true;
      }
    }
    // An empty argument sets has_file too, hence the second test.
    if (!has_file || request.file.empty()) return fail("option '--preview' needs a file");
  } else if (first.rfind("--", 0) == 0) {
    // No "/" switch begins so: a mistyped option, not a send-mode line.
    request.option = Gnu_Option::Usage_Error;
    // A repeated leading option and a bare "--" also end here.
    request.error = "unrecognized option '" + first + "'";
  }
  return request;
}

// facts.windows chooses the example device and the paragraphs on directories and ports; the rest
// is the same on both systems. The encoding words come from Encoding_Choice_Words, as in the error
// texts, so the help and the errors name the same ones.
std::string Help_Text(const Help_Facts& facts) {
  std::string t;
  t += "Usage: korvend [/F:FILE [/T:TITLE] [/OPT | /OP15] [/CSV]]\n"
       "       korvend /ENV\n"
       "       korvend --preview FILE [--csv] [--title TITLE] [--encoding=E] [--sheet=S]\n"
       "       korvend [--encoding=E] [--sheet=S] [--port=P] /F:FILE ...\n"
       "       korvend --help | --version\n"
       "Send a CSV file, a text file or PC Viewer data to a Sharp Zaurus over a\n"
       "serial port.\n"
       "\n"
       "Without arguments the window opens with the saved settings.\n"
       "The switches may be written in any case, anywhere on the line:\n"
       "  /F:FILE     send FILE; it is always taken from the program directory\n"
       "              below, whatever directory is written in front of it\n"
       "  /T:TITLE    the viewer title for a CSV file (at most 18 bytes)\n"
       "  /OPT        send through the infrared adapter (block protocol, 9600 bit/s)\n"
       "  /OP15       send through the level-converter cable (text stream)\n"
       "  /CSV        FILE is CSV and is converted before it is sent\n"
       "  /ENV        show only the settings screen\n"
       "The line is upper-cased first, so the values of /F: and /T: arrive in\n"
       "capitals; a value ends at the next \"/\". With /F: the window shows what\n"
       "will be sent; the transfer starts when you press the send button, and the\n"
       "program ends after a successful transfer.\n"
       "\n"
       "  --preview FILE  show FILE as the Zaurus's PC Viewer lays it out, with the\n"
       "                  bytes to send and the transfer time at the saved speed\n"
       "  --csv           FILE is CSV: show it as it will be converted\n"
       "  --sheet=S       the sheet of a workbook (.xlsx, .ods, .xls) to send: its\n"
       "                  name, or its number from 1; the first visible sheet when\n"
       "                  not given. First on the line for /F:. A workbook is always\n"
       "                  converted, /CSV or not\n"
       "  --port=P        send through P this run: a device (" +
       std::string(facts.windows ? "\\\\.\\COM7" : "/dev/ttyUSB0") +
       ")\n"
       "                  or COMn, in place of the saved port; the messages still\n"
       "                  name the saved one. First on the line for /F:\n"
       "  --title TITLE   the viewer title of the converted CSV file\n"
       "  --encoding=E    how FILE is read: " + Encoding_Choice_Words() + ";\n"
       "                  auto is the default. First on the line for /F:. The Zaurus\n"
       "                  takes Shift-JIS: a file in another encoding is converted,\n"
       "                  and a character that Shift-JIS lacks is sent as the geta\n"
       "                  mark (a notice says how many). auto reads a file with a\n"
       "                  byte-order mark by its mark; one without as UTF-16 by its\n"
       "                  NUL bytes, as UTF-8 when it is well-formed UTF-8, as EUC-JP\n"
       "                  when it is valid EUC-JP and plainly not Shift-JIS, else\n"
       "                  as Shift-JIS\n"
       "  --help          print this help and exit\n"
       "  --version       print the version and exit\n"
       "\n"
       "Directories:\n";
  if (facts.windows) {
    t += "  settings (KORVEND.INI): " + facts.settings_dir + "\n";
    t += "  program (work files KORVEND.DOW, korvend.tmp, ..., files for /F:):\n";
    t += "    " + facts.work_dir +
         (facts.per_user_work_dir ? "\n    (per-user: the program's folder cannot be written, as under C:\\Program Files)\n"
                                  : "\n    (the program's own folder)\n");
    t += "\n"
         "Ports: COMn is the device \\\\.\\COMn. Device Manager, under \"Ports (COM & LPT)\",\n"
         "shows the number that Windows gave each port, a USB serial adapter's too:\n"
         "choose that number in the settings. A port past COM4 is assigned to one of\n"
         "COM1-COM4 by the button beside the settings screen's port list, which\n"
         "writes a line such as COM1=\\\\.\\COM7 to PORTS.INI in the settings folder.\n";
  } else {
    t += "  settings (KORVEND.INI, the comN links): " + facts.settings_dir + "\n";
    t += "  program (work files KORVEND.DOW, korvend.tmp, ..., files for /F:):\n";
    t += "    " + facts.work_dir +
         (facts.per_user_work_dir ? "\n    (per-user: an installed copy, or a folder it cannot write)\n"
                                  : "\n    (the program's own folder)\n");
    t += "\n"
         "Ports: COMn is the device that the link comn in the settings directory\n"
         "points to, else /dev/ttyS<n-1>. For example, for a USB serial adapter:\n";
    t += "  ln -sf /dev/serial/by-id/usb-...-if00-port0 " + facts.settings_dir + "/com1\n";
    t += "The button beside the settings screen's port list makes these links too.\n";
  }
  t += "Now:\n";
  for (std::size_t i = 0; i < facts.ports.size(); ++i) {
    const Port_Fact& port = facts.ports[i];
    // The list's position gives the number: ports[0] is COM1. A third entry that does not exist
    // reads "  COM3  /dev/ttyS2  (missing)" when that is its device.
    t += "  COM" + std::to_string(i + 1) + "  " + port.device + (port.exists ? "" : "  (missing)") + "\n";
  }
  t += "\n"
       "Exit status: 0 when all went well (a send-mode run: only when the file\n"
       "was delivered); 1 when a /F: command line names no file or a missing\n"
       "one; 2 after a failure while the command line was applied, for a wrong\n"
       "option, or when another Korvend uses the program directory (one Korvend\n"
       "at a time per directory; /ENV may run beside it); 3 when a send-mode run\n"
       "was closed without the file delivered (a failed or cancelled send, an\n"
       "empty CSV file, the window closed during the transfer); 4 when the\n"
       "window went away (destroyed by another program, the display lost);\n"
       "128 + the signal's number when ended by SIGINT (130), SIGHUP (129) or\n"
       "SIGTERM (143), on Windows by the console's Ctrl+C (130), its closing, the\n"
       "logoff or the shutdown (143); a transfer is then stopped and the port\n"
       "put back.\n";
  return t;
}

std::string Version_Text(const std::string& version) {
  return "korvend " + version +
         "\n"
         "Copyright (C) 2026 the Korvend developers\n"
         "License MIT: the MIT License <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Adds the program's name and the final line feed, so the error texts made by Parse_Gnu_Options
// carry neither.
std::string Usage_Error_Text(const std::string& error) {
  return "korvend: " + error + "\nTry 'korvend --help' for more information.\n";
}

Command_Line Program_Command_Line(const Gnu_Request& request, const std::string& command_line,
                                  const std::vector<std::string>& args,
                                  const std::optional<std::string>& lone_argument) {
  // A leading option rules this shortcut out. The file's line is returned without the three values
  // below, as a window run with encoding_args 0 has none; when File_Command_Line gives nothing,
  // the line is parsed as usual.
  if (lone_argument && request.encoding_args == 0) {
    if (auto file = File_Command_Line(*lone_argument)) return *std::move(file);
  }
  // The leading options are cut off before parsing, so Parse_Command_Line does not see them; their
  // values are added to its result afterwards.
  Command_Line cmd = Parse_Command_Line(Without_Leading_Args(command_line, args, request.encoding_args));
  cmd.encoding = request.encoding;
  cmd.sheet = request.sheet;
  cmd.port = request.port;
  return cmd;
}

}  // namespace korvend
