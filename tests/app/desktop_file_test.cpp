// Files from the desktop: a file named alone on the command line, a file
// taken while the program runs (a drop, a second start's hand-over), and the
// hand-over of a second start to the instance that holds the work folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/gnu_options.h"
#include "app/program_fixture.h"
#include "base/files.h"
#include "base/platform.h"

namespace korvend::test {
namespace {

namespace fs = std::filesystem;

// The current directory for one test, put back afterwards.
class Current_Dir {
 public:
  explicit Current_Dir(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~Current_Dir() {
    std::error_code ec;
    fs::current_path(saved_, ec);
  }
  Current_Dir(const Current_Dir&) = delete;
  Current_Dir& operator=(const Current_Dir&) = delete;

 private:
  fs::path saved_;
};

class Desktop_File : public Program_Test {
 protected:
  void SetUp() override {
    Program_Test::SetUp();
    docs_ = (root_ / "docs").string();
    fs::create_directories(os::Fs_Path(docs_));
  }

  // A file in the documents folder (outside the program directory), its
  // directories made; its path.
  std::string Doc(const std::string& relative, const std::string& bytes = "a,b\r\n") {
    const std::string path = Join_Path(docs_, relative);
    fs::create_directories(os::Fs_Path(path).parent_path());
    Write(path, bytes);
    return path;
  }

  void Start_With(const std::string& lone) {
    const auto line = File_Command_Line(lone);
    ASSERT_TRUE(line.has_value()) << lone;
    program_.Start_Up(app_dir_, win_dir_, *line);
  }

  std::string docs_;
};

// Which lone arguments are files to open, and which keep their meaning as
// the program's own command line.
TEST_F(Desktop_File, ALoneArgumentIsAFileWhenItNamesOneOrLooksLikeNoSwitch) {
  const std::string sep(1, os::Path_Separator());
  const std::string envoy = Doc("envoy" + sep + "x.csv");                 // holds "/env"
  const std::string opt = Doc("optional" + sep + "csv" + sep + "y.dat");  // "/OPT" and "/CSV"
  fs::create_directories(os::Fs_Path(Join_Path(docs_, "folder")));
  const Current_Dir here(os::Fs_Path(docs_));
  const std::string missing_here = os::Path_Of(fs::current_path() / "missing.csv");

  struct Case {
    std::string lone;
    std::optional<std::string> open_file;  // nothing: not a file to open
  };
  const Case cases[] = {
      {envoy, envoy},
      {opt, opt},
      {"envoy" + sep + "x.csv", envoy},  // relative: made absolute
      {"." + sep + "envoy" + sep + ".." + sep + "envoy" + sep + "x.csv", envoy},
      {"missing.csv", missing_here},  // not there: the start says so
      {"folder", std::nullopt},       // a directory is no file
      {"/ENV", std::nullopt},
      {"/env", std::nullopt},
      {"/F:SALES.CSV", std::nullopt},
      {"/OPT", std::nullopt},
      {"-reverse", std::nullopt},                                 // Qt's options stay the program's text
      // Not there, and holds "/ENV": written with "/", which is a separator
      // on Windows too (with a backslash the text would hold no switch).
      {"missing/envoy/x.csv", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lone);
    const auto line = File_Command_Line(c.lone);
    ASSERT_EQ(line.has_value(), c.open_file.has_value());
    if (!line) continue;
    EXPECT_EQ(line->open_file, c.open_file);
    EXPECT_FALSE(line->given) << "an interactive run";
    EXPECT_FALSE(line->settings_mode);
    EXPECT_FALSE(line->file.has_value());
    EXPECT_EQ(line->native, c.lone);
  }
}

TEST_F(Desktop_File, ProgramCommandLineTakesTheLoneFileOnlyWithoutOptions) {
  const std::string file = Doc("sales.csv");
  const Command_Line alone = Program_Command_Line(Parse_Gnu_Options({file}), file, {file}, file);
  EXPECT_EQ(alone.open_file, file);
  // After --encoding the line is the program's own, as before.
  const std::vector<std::string> args = {"--encoding=utf-8", file};
  const Command_Line behind =
      Program_Command_Line(Parse_Gnu_Options(args), "--encoding=utf-8 " + file, args, std::nullopt);
  EXPECT_FALSE(behind.open_file.has_value());
  EXPECT_TRUE(behind.given);
  // Without a lone argument (several arguments) nothing changes.
  const Command_Line plain = Program_Command_Line(Parse_Gnu_Options({"/ENV"}), "/ENV", {"/ENV"});
  EXPECT_TRUE(plain.settings_mode);
}

// What the first screen shows for the file, by its kind; nothing is sent and
// KORVEND.INI keeps what it held.
TEST_F(Desktop_File, TheFileNamedAloneIsTheTransferFileOfTheRun) {
  struct Case {
    std::string name;
    std::int16_t saved_csv;  // CHK_CSV in KORVEND.INI
    std::int16_t csv;        // the tick for this file
    std::string head;        // the file line before the path
  };
  const Case cases[] = {
      {"sales.csv", 0, -1, "送信ファイル名：（ＣＳＶ）"},
      {"SALES.CSV", 0, -1, "送信ファイル名：（ＣＳＶ）"},
      {"viewer.dat", -1, 0, "送信ファイル名："},
      {"csv", -1, 0, "送信ファイル名："},  // a name that is only the ending's letters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved =
        "MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\n"
        "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = " +
        std::string(c.saved_csv ? "-1" : " 0") + "\r\nIR =  0\r\n";
    Write_Ini(saved);
    const std::string file = Doc(c.name);
    Fake_Window window;
    Scripted_Dialogs dialogs;
    Opening_Port port;
    Program program{window, dialogs, port, clock_};
    program.Start_Up(app_dir_, win_dir_, *File_Command_Line(file));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(window.end_codes.empty());
    EXPECT_EQ(window.screen, Screen::First);
    EXPECT_EQ(window.focus, Control::cmd_trans_1);
    EXPECT_FALSE(program.Run_From_Cmdline());
    EXPECT_TRUE(window.Visible(Control::cmd_text)) << "the interactive screen";
    EXPECT_EQ(program.Cfg().cfg_file, file);
    EXPECT_EQ(program.Cfg().cfg_chk_csv, c.csv);
    EXPECT_EQ(window.captions[Control::lbl_env1_3], c.head + file);
    EXPECT_TRUE(port.opens.empty()) << "nothing sent";
    EXPECT_FALSE(File_Exists(App_File("KORVEND.DOW")));
    EXPECT_EQ(Read(Ini()), saved);
  }
}

TEST_F(Desktop_File, AWorkbookIsTakenAsAWorkbook) {
  // The line names the file in its absolute form: under Wine the fixture's
  // Linux path becomes one on drive Z:.
  const std::string fixture = Join_Path(KORVEND_SHEET_FIXTURES, "book.xlsx");
  ASSERT_TRUE(File_Exists(fixture));
  const std::string book = os::Path_Of(fs::absolute(os::Fs_Path(fixture)).lexically_normal());
  Start_With(fixture);
  EXPECT_EQ(program_.Cfg().cfg_chk_csv, 0);
  const std::string& line = window_.captions[Control::lbl_env1_3];
  EXPECT_EQ(line.rfind("送信ファイル名：" + book + "［", 0), 0u) << line;  // its sheet after the path
}

TEST_F(Desktop_File, AMissingFileIsNamedAndEndsWithOne) {
  Start_With(Join_Path(docs_, "gone.csv"));
  EXPECT_EQ(
      dialogs_.messages,
      std::vector<std::string>{"■ファイル(" + Path_Text(Join_Path(docs_, "gone.csv")) + ")が見つかりません"});
  EXPECT_EQ(window_.end_codes, std::vector<int>{kExit_Refused});
  EXPECT_FALSE(window_.shown);
  EXPECT_FALSE(File_Exists(Ini())) << "ended before the settings";
}

TEST_F(Desktop_File, LeavingTheSettingsScreenKeepsWhatWasChosenThere) {
  const std::string first = Doc("first.csv");
  const std::string second = Doc("second.dat");
  Start_With(first);
  program_.cmd_mode_Click();
  dialogs_.file_answers.push_back(second);
  program_.cmd_file_Click();
  program_.cmd_save_Click(0);
  ASSERT_EQ(window_.screen, Screen::First);
  EXPECT_EQ(program_.Cfg().cfg_file, second) << "the command line's file is not taken again";
  EXPECT_NE(Read(Ini()).find("FILE = " + second + "\r\n"), std::string::npos) << Read(Ini());
}

TEST_F(Desktop_File, TakeFileRefusesWhileTheProgramCannotTakeOne) {
  const std::string file = Doc("drop.csv");
  {
    SCOPED_TRACE("the settings screen");
    Start("");
    program_.cmd_mode_Click();
    EXPECT_FALSE(program_.Take_File(file));
    EXPECT_EQ(program_.Cfg().cfg_file, "");
  }
  {
    SCOPED_TRACE("no regular file");
    Fake_Window window;
    Scripted_Dialogs dialogs;
    Opening_Port port;
    Program program{window, dialogs, port, clock_};
    fs::create_directories(root_ / "other");
    program.Start_Up((root_ / "other").string(), win_dir_, "");
    EXPECT_FALSE(program.Take_File(docs_));
    EXPECT_FALSE(program.Take_File(Join_Path(docs_, "none.csv")));
    EXPECT_TRUE(program.Take_File(file));
    EXPECT_EQ(program.Cfg().cfg_file, file);
  }
}

TEST_F(Desktop_File, ATakenFileReplacesAWaitingTextConversion) {
  Start("");
  Convert_Text();
  const std::string file = Doc("drop.csv");
  ASSERT_TRUE(program_.Take_File(file));
  EXPECT_FALSE(program_.Text_Converted());
  EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：（ＣＳＶ）" + file);
}

TEST_F(Desktop_File, ACommandLineRunTakesNoOtherFile) {
  Write(App_File("SALES.CSV"), "a,b\r\n");
  Start("/F:SALES.CSV /OPT");
  ASSERT_FALSE(Ended());
  EXPECT_FALSE(program_.Take_File(Doc("drop.csv")));
  EXPECT_EQ(program_.Cfg().cfg_file, App_File("SALES.CSV"));
  EXPECT_FALSE(program_.Takes_Handed_Files()) << "no server for a send-mode run";
}

// A second start on a held folder: which lines are handed over, and what
// the start does with the answer.
TEST_F(Desktop_File, ASecondStartHandsItsFileOverOrSaysTheFolderIsInUse) {
  Start("");
  ASSERT_TRUE(program_.Takes_Handed_Files());
  const std::string file = Doc("sales.csv");
  const std::string in_use = "■別のKorvendがこのフォルダを使っています\n" + Path_Text(app_dir_) +
                             "\nそちらを終了してから再度実行して下さい";
  struct Case {
    const char* name;
    std::optional<Command_Line> line;
    bool answered;                                  // the hand-over's result
    std::optional<std::optional<std::string>> ask;  // what it was asked (nothing: not asked)
    int end_code;
    bool message;  // the folder-in-use message
  };
  const Case cases[] = {
      {"FileTaken", File_Command_Line(file), true, std::optional<std::string>(file), kExit_Normal, false},
      {"FileNotAnswered", File_Command_Line(file), false, std::optional<std::string>(file), kExit_Failure,
       true},
      {"EmptyTaken", Parse_Command_Line(""), true, std::optional<std::string>(), kExit_Normal, false},
      {"SendModeNotAsked", Parse_Command_Line("/F:SALES.CSV /OPT"), true, std::nullopt, kExit_Failure, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake_Window window;
    Scripted_Dialogs dialogs;
    Opening_Port port;
    Program program{window, dialogs, port, clock_};
    std::vector<std::optional<std::string>> asked;
    program.Set_Hand_Over([&](const std::optional<std::string>& handed) {
      asked.push_back(handed);
      return c.answered;
    });
    program.Start_Up(app_dir_, win_dir_, *c.line);
    EXPECT_EQ(asked.size(), c.ask ? 1u : 0u);
    if (c.ask && !asked.empty()) {
      EXPECT_EQ(asked[0], *c.ask);
    }
    EXPECT_EQ(window.end_codes, std::vector<int>{c.end_code});
    EXPECT_EQ(dialogs.messages, c.message ? std::vector<std::string>{in_use} : std::vector<std::string>{});
    EXPECT_FALSE(window.shown);
    EXPECT_FALSE(program.Takes_Handed_Files());
  }
  EXPECT_EQ(program_.Cfg().cfg_file, "") << "the hand-over itself is the window's part";
}

}  // namespace
}  // namespace korvend::test
