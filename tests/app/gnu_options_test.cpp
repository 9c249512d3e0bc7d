// The GNU-style options, taken only as the first argument, and the texts of
// --help and --version.
#include <gtest/gtest.h>

#include <optional>

#include "app/gnu_options.h"

namespace korvend {
namespace {

using Args = std::vector<std::string>;

// The table pins that the first word alone decides. Matching is exact and case-sensitive, so
// "--HELP" and "--helpme" are errors and not Help. A first word without two leading dashes, such
// as "-h" or "/ENV", gives None, as does an empty argument list.
TEST(GnuOptions, OnlyTheFirstArgumentIsAnOption) {
  struct Case {
    Args args;
    Gnu_Option option;
  };
  const Case cases[] = {
      {{}, Gnu_Option::None},
      {{"--help"}, Gnu_Option::Help},
      {{"--help", "/F:X"}, Gnu_Option::Help},
      {{"--version"}, Gnu_Option::Version},
      {{"/F:SALES.CSV", "--help"}, Gnu_Option::None},  // text of a send-mode line, ignored there
      {{"/ENV", "--version"}, Gnu_Option::None},
      {{"-h"}, Gnu_Option::None},
      {{"/f:--help"}, Gnu_Option::None},
      // Any other first word of two dashes is a mistyped option.
      {{"--HELP"}, Gnu_Option::Usage_Error},
      {{"--helpme"}, Gnu_Option::Usage_Error},
      {{"--bogus", "/F:X.CSV"}, Gnu_Option::Usage_Error},
      {{"--csv"}, Gnu_Option::Usage_Error},
      {{"--"}, Gnu_Option::Usage_Error},
  };
  for (const Case& c : cases) {
    // Used only as the label of a failing row, so the trailing blank does no harm here.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(Parse_Gnu_Options(c.args).option, c.option) << joined;
  }
}

// Three separate calls cover the file's place among the options, an empty title and a file name
// that starts with a slash. In the first, "--title" takes the word after it, so "Sales 2024" is
// the title and does not count as a second file.
TEST(GnuOptions, PreviewTakesOneFileAndItsOptionsInAnyOrder) {
  const Gnu_Request a = Parse_Gnu_Options({"--preview", "--csv", "sales.csv", "--title", "Sales 2024"});
  EXPECT_EQ(a.option, Gnu_Option::Preview);
  EXPECT_EQ(a.file, "sales.csv");
  EXPECT_TRUE(a.csv);
  EXPECT_TRUE(a.has_title);
  EXPECT_EQ(a.title, "Sales 2024");

  // An empty title still counts as given: title is "" here just as if none were named, so
  // has_title is what tells the two apart.
  const Gnu_Request b = Parse_Gnu_Options({"--preview", "DATA.DOW", "--title="});
  EXPECT_EQ(b.option, Gnu_Option::Preview);
  EXPECT_FALSE(b.csv);
  EXPECT_TRUE(b.has_title);
  EXPECT_EQ(b.title, "");

  // After "--preview" the slash switches have no meaning, so "/F:X.CSV" is kept whole as the file
  // name, with its "/F:" prefix.
  const Gnu_Request c = Parse_Gnu_Options({"--preview", "/F:X.CSV"});  // a file may look like a switch
  EXPECT_EQ(c.option, Gnu_Option::Preview);
  EXPECT_EQ(c.file, "/F:X.CSV");
  EXPECT_FALSE(c.has_title);
}

// Each row matches only a part of the message, so the wording around it may change, but the
// mistyped option must be quoted in it as typed.
TEST(GnuOptions, PreviewUsageErrors) {
  struct Case {
    Args args;
    const char* error_part;
  };
  // In the second row "--csv" is taken as an option and so cannot stand in for the file. In the
  // third "--title" is the last word and has no value to take.
  const Case cases[] = {
      {{"--preview"}, "needs a file"},
      {{"--preview", "--csv"}, "needs a file"},
      {{"--preview", "a.csv", "--title"}, "needs a title"},
      {{"--preview", "a.csv", "b.csv"}, "one file"},
      {{"--preview", "a.csv", "--cvs"}, "unknown option '--cvs'"},
      {{"--bogus"}, "unrecognized option '--bogus'"},
  };
  for (const Case& c : cases) {
    const Gnu_Request r = Parse_Gnu_Options(c.args);
    EXPECT_EQ(r.option, Gnu_Option::Usage_Error) << c.error_part;
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
  }
  // Compared in full: the "korvend: " prefix, the hint line and the closing LF are all part of the
  // text.
  EXPECT_EQ(Usage_Error_Text("x"), "korvend: x\nTry 'korvend --help' for more information.\n");
}

// The leading column counts the words that the options in front take up: "--encoding=utf-8" is 1,
// "--encoding UTF-16" is 2. An option placed after "--preview" sets the encoding but leaves the
// count at 0, because the count is for cutting words off the front of the line.
TEST(GnuOptions, EncodingInFrontOrWithThePreview) {
  struct Case {
    Args args;
    Gnu_Option option;
    std::optional<Encoding_Choice> encoding;  // nothing: not given
    int leading;
  };
  const Case cases[] = {
      {{"--encoding=utf-8", "/F:A.CSV", "/CSV"}, Gnu_Option::None, Encoding_Choice::Utf8, 1},
      {{"--encoding", "UTF-16", "/F:A.CSV"}, Gnu_Option::None, Encoding_Choice::Utf16, 2},
      {{"--encoding=sjis", "--preview", "a.csv"}, Gnu_Option::Preview, Encoding_Choice::Shift_Jis, 1},
      {{"--preview", "a.csv", "--encoding=utf-8", "--csv"}, Gnu_Option::Preview, Encoding_Choice::Utf8, 0},
      {{"--preview", "a.csv", "--encoding", "auto"}, Gnu_Option::Preview, Encoding_Choice::Auto, 0},
      {{"/F:A.CSV", "--encoding=utf-8"}, Gnu_Option::None, std::nullopt, 0},  // text of the line
      {{"--preview", "a.csv"}, Gnu_Option::Preview, std::nullopt, 0},
      {{"--encoding=latin1", "/F:A.CSV"}, Gnu_Option::Usage_Error, std::nullopt, 0},
      {{"--encoding"}, Gnu_Option::Usage_Error, std::nullopt, 0},
      {{"--preview", "a.csv", "--encoding=ebcdic"}, Gnu_Option::Usage_Error, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    const Gnu_Request r = Parse_Gnu_Options(c.args);
    EXPECT_EQ(r.option, c.option) << joined;
    // A refused line is checked only for a message that mentions the encoding. The other fields
    // are not compared, so nothing here promises their values after an error.
    if (c.option == Gnu_Option::Usage_Error) {
      EXPECT_NE(r.error.find("encoding"), std::string::npos) << r.error;
      continue;
    }
    // An explicit "auto" must arrive as Encoding_Choice::Auto and not as an empty optional, so
    // that a caller can tell it from an option that was not given.
    EXPECT_EQ(r.encoding, c.encoding) << joined;
    EXPECT_EQ(r.encoding_args, c.leading) << joined;
  }
  // The separate value "utf-8" belongs to "--encoding"; taken as a plain word it would be a second
  // file and a usage error.
  const Gnu_Request p = Parse_Gnu_Options({"--preview", "a.csv", "--encoding", "utf-8"});
  EXPECT_EQ(p.file, "a.csv");
  // The program's own command line is what follows the option.
  const Args args = {"--encoding", "utf-8", "/F:A.CSV", "/CSV"};
  // With a count of 2 both "--encoding" and "utf-8" go, along with the blank after them, so the
  // rest starts right at "/F:". A count that covers the whole line leaves "", and a count of 0
  // leaves the line unchanged.
  EXPECT_EQ(Without_Leading_Args("--encoding utf-8 /F:A.CSV /CSV", args, 2), "/F:A.CSV /CSV");
  EXPECT_EQ(Without_Leading_Args("--encoding utf-8", args, 2), "");
  EXPECT_EQ(Without_Leading_Args("/F:A.CSV", args, 0), "/F:A.CSV");
}

// --sheet: in front of the send line, before or after --encoding, or among
// --preview's options; its value as typed.
TEST(Gnu_Options, SheetOption) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    Gnu_Option option;
    std::optional<std::string> sheet;
    int leading;
  };
  // The leading counts add up over the options: "--sheet=B" is 1 and "--encoding utf-8" is 2,
  // which makes 3 in either order. An empty value after "--sheet=" is refused like a missing one.
  const Case cases[] = {
      {{"--sheet=Sales", "/F:A.XLSX"}, Gnu_Option::None, "Sales", 1},
      {{"--sheet", "2", "/F:A.XLSX"}, Gnu_Option::None, "2", 2},
      {{"--encoding=utf-8", "--sheet=B", "/F:A.XLSX"}, Gnu_Option::None, "B", 2},
      {{"--sheet=B", "--encoding", "utf-8", "/F:A.XLSX"}, Gnu_Option::None, "B", 3},
      {{"--sheet=B", "--preview", "a.ods"}, Gnu_Option::Preview, "B", 1},
      {{"--preview", "a.ods", "--sheet", "Two words"}, Gnu_Option::Preview, "Two words", 0},
      {{"/F:A.XLSX", "--sheet=B"}, Gnu_Option::None, std::nullopt, 0},  // text of the line
      {{"--sheet"}, Gnu_Option::Usage_Error, std::nullopt, 0},
      {{"--sheet=", "/F:A.XLSX"}, Gnu_Option::Usage_Error, std::nullopt, 0},
      {{"--sheet=A", "--sheet=B", "/F:A.XLSX"}, Gnu_Option::Usage_Error, std::nullopt, 0},  // the second is unknown
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    const Gnu_Request r = Parse_Gnu_Options(c.args);
    EXPECT_EQ(r.option, c.option) << joined;
    if (c.option == Gnu_Option::Usage_Error) continue;
    EXPECT_EQ(r.sheet, c.sheet) << joined;
    // Despite its name, encoding_args counts the words of every option in front, here those of
    // "--sheet" too.
    EXPECT_EQ(r.encoding_args, c.leading) << joined;
  }
}

// --port in front, with the others in any order, once: the device of this
// run's sends.
TEST(GnuOptions, PortOption) {
  // The third row mixes three one-word options, so the count is 3 with the port in the middle. A
  // port without a value, or given twice, is a usage error.
  const struct {
    Args args;
    Gnu_Option option;
    std::optional<std::string> port;
    int leading;
  } cases[] = {
      {{"--port=/dev/ttyUSB0", "/F:A.CSV", "/OP15"}, Gnu_Option::None, "/dev/ttyUSB0", 1},
      {{"--port", "COM7", "/F:A.CSV"}, Gnu_Option::None, "COM7", 2},
      {{"--sheet=B", "--port=COM2", "--encoding=utf-8", "/F:A.XLSX"}, Gnu_Option::None, "COM2", 3},
      {{"/F:A.CSV", "--port=COM2"}, Gnu_Option::None, std::nullopt, 0},  // text of the line
      {{"--port="}, Gnu_Option::Usage_Error, std::nullopt, 0},
      {{"--port"}, Gnu_Option::Usage_Error, std::nullopt, 0},
      {{"--port=COM1", "--port=COM2", "/F:A.CSV"}, Gnu_Option::Usage_Error, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    std::string joined;
    // Joined without a trailing blank, because here the string is more than a label: it is passed
    // to Program_Command_Line below as the raw command line.
    for (const auto& a : c.args) joined += (joined.empty() ? "" : " ") + a;
    const Gnu_Request r = Parse_Gnu_Options(c.args);
    EXPECT_EQ(r.option, c.option) << joined;
    if (c.option == Gnu_Option::Usage_Error) continue;
    EXPECT_EQ(r.port, c.port) << joined;
    EXPECT_EQ(r.encoding_args, c.leading) << joined;
    // The port must survive the second step as well, from the request into the Command_Line that
    // the program starts with.
    EXPECT_EQ(Program_Command_Line(r, joined, c.args).port, c.port) << joined;
  }
}

// The window run's command line: the options in front become its values,
// the rest is parsed as the program's own line.
TEST(GnuOptions, ProgramCommandLineCarriesTheOptionsInFront) {
  struct Case {
    Args args;
    std::string text;  // the program's own line
    std::optional<Encoding_Choice> encoding;
    std::optional<std::string> sheet;
  };
  // In the first row "--encoding=utf-8" takes one word and "--sheet 2" two, so three words are cut
  // and "/F:A.CSV /OPT" is left. In the third nothing stands in front, so the option remains in
  // the text and sets no encoding.
  const Case cases[] = {
      {{"--encoding=utf-8", "--sheet", "2", "/F:A.CSV", "/OPT"}, "/F:A.CSV /OPT", Encoding_Choice::Utf8, "2"},
      {{"--sheet=Apr", "/F:A.XLSX"}, "/F:A.XLSX", std::nullopt, "Apr"},
      {{"/F:A.CSV", "--encoding=utf-8"}, "/F:A.CSV --encoding=utf-8", std::nullopt, std::nullopt},
      {{}, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += (joined.empty() ? "" : " ") + a;
    const Gnu_Request request = Parse_Gnu_Options(c.args);
    // Program_Command_Line is tried only with requests that parse to None; a failure here ends the
    // whole test, later rows included.
    ASSERT_EQ(request.option, Gnu_Option::None) << joined;
    const Command_Line cmd = Program_Command_Line(request, joined, c.args);
    EXPECT_EQ(cmd.native, c.text) << joined;
    // given follows the text that is left after the cut, so an empty line counts as not given.
    EXPECT_EQ(cmd.given, !c.text.empty()) << joined;
    EXPECT_EQ(cmd.encoding, c.encoding) << joined;
    EXPECT_EQ(cmd.sheet, c.sheet) << joined;
    // A file is expected exactly when the remaining text holds "/F:", which shows that this text
    // was really parsed and not just stored.
    EXPECT_EQ(cmd.file.has_value(), c.text.find("/F:") != std::string::npos) << joined;
  }
}

TEST(GnuOptions, HelpNamesTheSwitchesDirectoriesAndPorts) {
  Help_Facts facts;
  facts.settings_dir = "/home/me/.config/korvend";
  facts.work_dir = "/home/me/.local/share/korvend";
  facts.per_user_work_dir = true;
  // The position in the list gives the COM number and the flag tells whether the device is there:
  // the second entry, with false, must print as "COM2  /dev/ttyS1  (missing)".
  facts.ports = {{"/dev/ttyUSB0", true}, {"/dev/ttyS1", false}, {"/dev/ttyS2", false}, {"/dev/ttyS3", true}};
  const std::string text = Help_Text(facts);
  for (const char* part :
       {"/F:FILE", "/T:TITLE", "/OPT ", "/OP15", "/CSV", "/ENV", "--preview FILE", "--help", "--version",
        "settings (KORVEND.INI, the comN links): /home/me/.config/korvend\n",
        "    /home/me/.local/share/korvend\n    (per-user", "ln -sf /dev/serial/by-id/",
        " /home/me/.config/korvend/com1\n", "makes these links too", "  COM1  /dev/ttyUSB0\n", "  COM2  /dev/ttyS1  (missing)\n",
        "  COM3  /dev/ttyS2  (missing)\n", "  COM4  /dev/ttyS3\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // Four ports were given, so the list must stop at COM4.
  EXPECT_EQ(text.find("COM5"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');

  // Only the flag changes; the same work_dir must now be described as the program's own folder.
  facts.per_user_work_dir = false;
  EXPECT_NE(Help_Text(facts).find("(the program's own folder)"), std::string::npos);
  const std::string version = Version_Text("1.5");
  // rfind with position 0 can match only at the very start, so this is a prefix check and the
  // licence address after it stays free to change.
  EXPECT_EQ(version.rfind("korvend 1.5\nCopyright (C) 2026 the Korvend developers\nLicense MIT: ", 0), 0u) << version;
  EXPECT_EQ(version.back(), '\n');
}

// On Windows the help tells Windows's facts: COMn is \\.\COMn, numbered by
// Device Manager; no links, no /dev; the folders as Windows names them.
TEST(GnuOptions, HelpOnWindowsTellsWindowsFacts) {
  Help_Facts facts;
  // The system is a plain field of the facts and not a build condition, so this text is tested on
  // any platform.
  facts.windows = true;
  facts.settings_dir = "C:\\Users\\me\\AppData\\Roaming\\Korvend";
  facts.work_dir = "C:\\Users\\me\\AppData\\Local\\Korvend";
  facts.per_user_work_dir = true;
  // Only n = 3 gets false, so COM3 alone is expected with "(missing)".
  for (int n = 1; n <= 4; ++n) facts.ports.push_back({"\\\\.\\COM" + std::to_string(n), n != 3});
  const std::string text = Help_Text(facts);
  for (const char* part :
       {"/F:FILE", "--help", "settings (KORVEND.INI): C:\\Users\\me\\AppData\\Roaming\\Korvend\n",
        "    C:\\Users\\me\\AppData\\Local\\Korvend\n    (per-user: the program's folder cannot be written",
        "COMn is the device \\\\.\\COMn.", "Device Manager", "COM1=\\\\.\\COM7 to PORTS.INI", "  COM1  \\\\.\\COM1\n",
        "  COM3  \\\\.\\COM3  (missing)\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // The reverse check: wording that belongs to the other system's help must not slip into this
  // one.
  for (const char* part : {"/dev/", "ln -sf", "comN links", "installed copy"})
    EXPECT_EQ(text.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace korvend
