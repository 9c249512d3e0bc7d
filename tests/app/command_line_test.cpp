/*
 * Checks how the program reads its command line and the names it takes from there. Switch search,
 * the whole-line parse, path splitting and file filters are tested on text alone, mostly as tables
 * of input and expected result whose failure output names the row. The search for a file on disk
 * runs against real entries in a temporary directory that a fixture makes anew for each test.
 * Because that search turns on letter case, its tests are skipped where the system's file names
 * ignore case.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/dialogs.h"
#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

// One row of the grammar table. `name` goes into the search as written, so it must be in capitals
// to match the upper-cased line.
struct Value_Case {
  const char* line;  // as typed; upper-cased before the search
  const char* name;
  // Nothing means the switch is not in the line; an empty string means it is there without a
  // value. "/F SALES.CSV" gives nothing, since the colon belongs to the name searched for.
  std::optional<std::string> value;
};

TEST(SwitchValue, FollowsTheGrammar) {
  const Value_Case cases[] = {
      {"/F:SALES.CSV", "/F:", "SALES.CSV"},
      {"/f:sales.csv", "/F:", "SALES.CSV"},
      {"/F: SALES.CSV  /OPT", "/F:", "SALES.CSV"},    // up to "/", trimmed
      {"/OPT /F:SALES.CSV  ", "/F:", "SALES.CSV  "},  // rest of line, unchanged
      {"/F:A B.CSV /T:x", "/F:", "A B.CSV"},          // blanks inside stay
      {"/T:my title/OPT", "/T:", "MY TITLE"},
      {"/T:AB/CD /F:X", "/T:", "AB"},               // a value cannot hold "/"
      {"/F:ONE.CSV /F:TWO.CSV", "/F:", "ONE.CSV"},  // the first occurrence counts
      {"/F:", "/F:", ""},
      {"/F:/OPT", "/F:", ""},
      {"/T:売上", "/T:", "売上"},
      {"/t:トップ", "/T:", "トップ"},  // ト is 83 67: its g stays
      {"/OPT /CSV", "/F:", std::nullopt},
      {"/F SALES.CSV", "/F:", std::nullopt},
  };
  // Upper-casing comes first, so "/f:sales.csv" becomes "/F:SALES.CSV" and yields SALES.CSV: the
  // value loses its lower case together with the switch.
  for (const auto& c : cases) {
    EXPECT_EQ(Switch_Value(Upper_Ascii(c.line), c.name), c.value) << c.line;
  }
}

// The line becomes "X/ENV/OP15Y". Both switches are found although no blank sets them off and
// other letters touch them.
TEST(HasSwitch, FindsTheTextAnywhere) {
  const std::string line = Upper_Ascii("x/env/op15y");
  EXPECT_TRUE(Has_Switch(line, kSwitch_Env));
  EXPECT_TRUE(Has_Switch(line, kSwitch_Op15));
  EXPECT_FALSE(Has_Switch(line, kSwitch_Opt));  // "/OP15" is no "/OPT"
  EXPECT_FALSE(Has_Switch(line, kSwitch_Csv));
  EXPECT_TRUE(Has_Switch(Upper_Ascii("/opt"), kSwitch_Opt));
}

// The one parse of the command line at start-up: what each later step reads.
TEST(ParseCommandLine, OneValueForTheWholeRun) {
  struct Case {
    const char* line;
    // True for any row with text, even text that holds no switch ("some text"); only the empty
    // line gives false.
    bool given;
    bool settings_mode;
    std::optional<std::string> file;
    std::optional<std::string> title;
    // Nothing when the line has neither method switch. With both, Cable results whichever of the
    // two stands first.
    std::optional<Send_Method> method;
    bool csv;
  };
  const Case cases[] = {
      {"", false, false, std::nullopt, std::nullopt, std::nullopt, false},
      {"/f:sales.csv /t:q 1/op15 /csv", true, false, "SALES.CSV", "Q 1", Send_Method::Cable, true},
      {"/F:D:\\DATA\\A.CSV /OPT", true, false, "D:\\DATA\\A.CSV", std::nullopt, Send_Method::Optical, false},
      {"/OPT /OP15", true, false, std::nullopt, std::nullopt, Send_Method::Cable, false},  // /OP15 first
      {"/op15/opt", true, false, std::nullopt, std::nullopt, Send_Method::Cable, false},
      {"/OPTIONS", true, false, std::nullopt, std::nullopt, Send_Method::Optical, false},  // found anywhere
      {"/csvx /T:", true, false, std::nullopt, "", std::nullopt, true},
      {"/F:A.CSV  ", true, false, "A.CSV  ", std::nullopt, std::nullopt, false},  // the rest, unchanged
      {"some text", true, false, std::nullopt, std::nullopt, std::nullopt, false},
      // A title is one line: an argument's line break ends it.
      {"/CSV /T:ab\ncd", true, false, std::nullopt, "AB", std::nullopt, true},
      {"/T:ab\r\ncd /OPT", true, false, std::nullopt, "AB", Send_Method::Optical, false},
      {"/T:\rab", true, false, std::nullopt, "", std::nullopt, false},
      // A quote stays: the record's writer makes it a blank.
      {"/T:a\"b\" /OP15", true, false, std::nullopt, "A\"B\"", Send_Method::Cable, false},
      // Settings mode sets the other switches aside.
      {"/F:A.CSV /env /T:x /OPT /CSV", true, true, std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // The line goes in as typed, so the parse does its own upper-casing. `native` and `text` must
    // still equal the typed line, while `file` and `title` come out in capitals.
    const Command_Line cmd = Parse_Command_Line(c.line);
    EXPECT_EQ(cmd.native, c.line);
    EXPECT_EQ(cmd.text, c.line) << "ASCII reads the same in CP932";
    EXPECT_EQ(cmd.given, c.given) << c.line;
    EXPECT_EQ(cmd.settings_mode, c.settings_mode) << c.line;
    EXPECT_EQ(cmd.file, c.file) << c.line;
    EXPECT_EQ(cmd.title, c.title) << c.line;
    EXPECT_EQ(cmd.method, c.method) << c.line;
    EXPECT_EQ(cmd.csv, c.csv) << c.line;
    EXPECT_FALSE(cmd.encoding) << "the GNU-style options are not the line's";
    EXPECT_FALSE(cmd.sheet);
  }
}

// The second byte of 表, 5C, is also the code of the backslash. A search by bytes for the last
// separator would cut 表.CSV down to ".CSV", so the split has to step over whole characters.
TEST(FileNamePart, DropsTheDirectoryByCharacters) {
  // The casts are needed where a u8 literal has the type char8_t, as from C++20 on; they leave the
  // bytes as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"D:\\DATA\\SALES.CSV", "SALES.CSV"},
      {"SALES.CSV", "SALES.CSV"},
      {"\\SALES.CSV", "SALES.CSV"},
      {"D:\\DATA\\", ""},
      {"表.CSV", "表.CSV"},  // 表 is 95 5C: no separator inside
      {"D:\\売上表\\表.CSV", "表.CSV"},
      {"", ""},
      // UTF-8, the system's form: ā ends in 81, which CP932 takes for a lead byte.
      {reinterpret_cast<const char*>(u8"D:\\ā\\x.csv"), "x.csv"},
      {reinterpret_cast<const char*>(u8"D:\\データ\\売上.csv"), reinterpret_cast<const char*>(u8"売上.csv")},
  };
  for (const auto& [value, name] : cases) EXPECT_EQ(File_Name_Part(value), name) << value;
}

// What is replaced lies between the first and the second backslash. Without a second one the text
// comes back unchanged, as that last part may be a file's name.
TEST(ShortProgramFilesName, ReplacesTheFirstDirectory) {
  EXPECT_EQ(Short_Program_Files_Name("C:\\PROGRAM FILES\\APPS\\SALES.CSV"), "C:\\progra~1\\APPS\\SALES.CSV");
  EXPECT_EQ(Short_Program_Files_Name("C:\\Program Files\\SALES.CSV"), "C:\\progra~1\\SALES.CSV");
  EXPECT_EQ(Short_Program_Files_Name("C:\\PROGRAM FILES"), "C:\\PROGRAM FILES");  // no further "\"
  EXPECT_EQ(Short_Program_Files_Name("C:"), "C:");
  // The system's own alias where it gives another one.
  EXPECT_EQ(Short_Program_Files_Name("C:\\Program Files (x86)\\K\\S.CSV", "progra~2"), "C:\\progra~2\\K\\S.CSV");
  // The result keeps the drive and has no closing backslash, so it can be used as a path by
  // itself.
  EXPECT_EQ(First_Directory("C:\\Program Files\\APPS\\SALES.CSV"), "C:\\Program Files");
  EXPECT_EQ(First_Directory("C:\\PROGRAM FILES"), std::nullopt);
  EXPECT_EQ(First_Directory("C:\\"), std::nullopt);
  // Letter case does not matter here, but the blank does: PROGRAMFILES is another directory.
  EXPECT_TRUE(Names_Program_Files("c:\\program files\\x"));
  EXPECT_FALSE(Names_Program_Files("C:\\PROGRAMFILES\\x"));
}

// Gives each test an empty directory but for the subdirectory SUB, which serves as an entry that
// is no regular file.
class FindProgramFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.emplace("korvend-find-file").Path();
    std::filesystem::create_directories(dir_ / "SUB");
  }
  void TearDown() override { temp_.reset(); }
  // The stream is a temporary, closed at the end of the statement, so the file is on disk before
  // the next call looks for it.
  void Touch(const std::string& cp932_name) {
    std::ofstream(os::Fs_Path(Join_Path(dir_.string(), cp932_name))) << "x";
  }
  // Builds the expected path by the same join as `Touch`, so the results can be compared as plain
  // strings.
  std::string Path(const std::string& name) const { return Join_Path(dir_.string(), name); }
  std::optional<test::Temp_Dir> temp_;
  std::filesystem::path dir_;
};

TEST_F(FindProgramFile, ExactNameFirstThenIgnoringAsciiCase) {
  // On such a system SALES.CSV and sales.csv would be one file, and the choice between them could
  // not be tested.
  if (os::Names_Ignore_Case()) GTEST_SKIP() << "file names ignore letter case here: the name as asked is the file";
  Touch("SALES.CSV");
  Touch("sales.csv");
  Touch("Report.csv");
  Touch("report.CSV");
  Touch("売上.csv");
  EXPECT_EQ(Find_Program_File(dir_.string(), "SALES.CSV"), Path("SALES.CSV"));
  // Neither name matches exactly, and both match without case. "R" (52) sorts before "r" (72), so
  // Report.csv is taken whatever order the directory lists them in.
  EXPECT_EQ(Find_Program_File(dir_.string(), "REPORT.CSV"), Path("Report.csv"));  // first in byte order
  EXPECT_EQ(Find_Program_File(dir_.string(), "売上.CSV"), Path("売上.csv"));
  EXPECT_EQ(Find_Program_File(dir_.string(), "MISSING.CSV"), std::nullopt);
}

TEST_F(FindProgramFile, NamesThatAreNoFile) {
  if (os::Names_Ignore_Case()) GTEST_SKIP() << "file names ignore letter case here: the name as asked is the file";
  Touch("sub");  // a file named like the directory, in other case
  for (const char* name : {"", ".", "..", "SUB/"}) {
    EXPECT_EQ(Find_Program_File(dir_.string(), name), std::nullopt) << name;
  }
  // The directory SUB itself is never taken, but the file "sub" is.
  EXPECT_EQ(Find_Program_File(dir_.string(), "SUB"), Path("sub"));
  // With the file gone only the directory SUB matches, even exactly, and the answer must be
  // nothing.
  std::filesystem::remove(dir_ / "sub");
  EXPECT_EQ(Find_Program_File(dir_.string(), "SUB"), std::nullopt);
  // A directory that does not exist gives nothing, the same answer as a missing file.
  EXPECT_EQ(Find_Program_File((dir_ / "none").string(), "X"), std::nullopt);
}

// Asked for what is there but is no regular file: found by the same rules.
TEST_F(FindProgramFile, EntriesThatAreNoRegularFile) {
  if (os::Names_Ignore_Case()) GTEST_SKIP() << "file names ignore letter case here: the name as asked is the file";
  std::filesystem::create_directory(dir_ / "data");
  Touch("FILE.CSV");
  // `Entry_Kind::Other` turns the filter round: the directory "data" is found ignoring case, while
  // the regular file FILE.CSV is passed over despite its exact name.
  EXPECT_EQ(Find_Program_File(dir_.string(), "DATA", Entry_Kind::Other), Path("data"));
  EXPECT_EQ(Find_Program_File(dir_.string(), "FILE.CSV", Entry_Kind::Other), std::nullopt);
  EXPECT_EQ(Find_Program_File(dir_.string(), "MISSING", Entry_Kind::Other), std::nullopt);
  for (const char* name : {"", ".", ".."})
    EXPECT_EQ(Find_Program_File(dir_.string(), name, Entry_Kind::Other), std::nullopt) << name;
}

TEST(ParseFilter, SplitsNamesAndPatterns) {
  // Fields between the bars alternate between a name and its patterns, which semicolons divide.
  // The bar at the end starts no third entry.
  const auto entries = Parse_Filter("Text File (*.CSV;*.TXT;*.QVX)|*.CSV;*.TXT;*.QVX|All Files (*.*)|*.*|");
  // Stops the test on a wrong count, since the next lines index into `entries`.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (File_Filter{"Text File (*.CSV;*.TXT;*.QVX)", {"*.CSV", "*.TXT", "*.QVX"}}));
  EXPECT_EQ(entries[1], (File_Filter{"All Files (*.*)", {"*.*"}}));
  EXPECT_EQ(Parse_Filter("Logs|*.log"), (std::vector<File_Filter>{{"Logs", {"*.log"}}}));
  // A name without a pattern field gets "*.*", so the entry still matches files.
  EXPECT_EQ(Parse_Filter("Any"), (std::vector<File_Filter>{{"Any", {"*.*"}}}));
  EXPECT_TRUE(Parse_Filter("").empty());
}

}  // namespace
}  // namespace korvend
