// The start-up sequence and the command line, in the three run modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/program_fixture.h"
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include "base/platform.h"
#include "base/text.h"

namespace korvend::test {
namespace {

constexpr const char* kSaved_Ini =
    "MODE = 1\r\nPORT = 2\r\nSPEED = 3\r\nCHK_FILE = -1\r\nFILE = C:\\OLD.CSV\r\n"
    "CHK_TITLE = -1\r\nTITLE = T\r\nCHK_CSV = -1\r\nIR = -1\r\n";
constexpr const char* kNo_File_Switch = "■送信するファイル名が指定されていません\n送信プログラムを終了します";
constexpr const char* kNo_Such_File = "■指定されたファイルが存在しません\n送信プログラムを終了します";
constexpr const char* kNot_A_File = "■指定されたファイルは通常のファイルではありません\n送信プログラムを終了します";

// A UTF-8 text (this file's literals are CP932).
const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

using Startup = Program_Test;

TEST_F(Startup, FirstStartCreatesTheSettingsFile) {
  Start("");
  EXPECT_EQ(Read(Ini()), kDefault_Ini);
  EXPECT_EQ(program_.Cfg(), Default_Settings());
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(program_.Paths().ini_path, Ini());
  EXPECT_EQ(program_.Paths().send_path, App_File("KORVEND.DOW"));
  EXPECT_EQ(program_.Paths().work_path, App_File("korvend.tmp"));
}

TEST_F(Startup, InteractiveShowsTheLoadedSettings) {
  Write_Ini(kSaved_Ini);
  Start("");
  const Program& s = program_;
  EXPECT_FALSE(s.Run_From_Cmdline());
  EXPECT_EQ(s.Cfg().cfg_chk_csv, -1);  // kept: no command line
  EXPECT_EQ(s.Cfg().cfg_speed, 3);     // the saved speed stays, though the list shows 9600
  EXPECT_EQ(window_.screen, Screen::First);
  EXPECT_EQ(window_.default_button, Control::cmd_trans_1);
  EXPECT_EQ(window_.cancel_button, Control::cmd_trans_0);
  EXPECT_EQ(window_.focus, Control::cmd_trans_1);
  EXPECT_TRUE(window_.shown);
  EXPECT_EQ(window_.centred, 1);
  EXPECT_EQ(window_.captions[Control::lbl_env1_0], "光通信");
  EXPECT_EQ(window_.captions[Control::lbl_env1_1], "COM3");
  EXPECT_EQ(window_.captions[Control::lbl_env1_2], "9600");
  EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：（ＣＳＶ）（固定）C:\\OLD.CSV");
  EXPECT_EQ(window_.Selected(Control::cmb_speed), 5);
  EXPECT_FALSE(window_.Visible(Control::cmb_speed));
  EXPECT_FALSE(window_.Visible(Control::lbl_speed));
  EXPECT_TRUE(window_.Visible(Control::lbl_mode_opt));
  EXPECT_TRUE(window_.Visible(Control::cmd_text));
  EXPECT_TRUE(window_.Visible(Control::chk_delcr));
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_FALSE(Ended());
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
}

TEST_F(Startup, ListsHoldTheirItemsInOrder) {
  Start("");
  EXPECT_EQ(window_.lists[Control::cmb_mode].items, (std::vector<std::string>{"ｵﾌﾟｼｮﾝﾎﾟｰﾄ15", "光通信"}));
  EXPECT_EQ(window_.lists[Control::cmb_port].items,
            (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
  EXPECT_EQ(window_.lists[Control::cmb_speed].items,
            (std::vector<std::string>{"  300", "  600", " 1200", " 2400", " 4800", " 9600", "19200"}));
  EXPECT_EQ(window_.captions[Control::lbl_env1_0], "ｵﾌﾟｼｮﾝﾎﾟｰﾄ15");
  EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：");
  EXPECT_TRUE(window_.Visible(Control::cmb_speed));
  EXPECT_FALSE(window_.Visible(Control::lbl_mode_opt));
}

// A hand-edited position that its list lacks is named, one message a key,
// and the list's first-start entry is shown and used; the file stays.
TEST_F(Startup, PositionsOutsideTheListsAreNamedAndTheDefaultsUsed) {
  const std::string ini = "MODE = " + std::to_string(kMode_Count) +
                          "\r\nPORT = " + std::to_string(kPort_Count) + "\r\nSPEED = 99\r\n";
  Write_Ini(ini);
  Start("");
  EXPECT_EQ(dialogs_.messages, (std::vector<std::string>{
                                   "KORVEND.INI の MODE = " + std::to_string(kMode_Count) + " は使えません",
                                   "KORVEND.INI の PORT = " + std::to_string(kPort_Count) + " は使えません",
                                   "KORVEND.INI の SPEED = 99 は使えません",
                               }));
  const Settings defaults = Default_Settings();
  EXPECT_EQ(window_.Selected(Control::cmb_mode), defaults.cfg_mode);
  EXPECT_EQ(window_.Selected(Control::cmb_port), defaults.cfg_port);
  EXPECT_EQ(window_.Selected(Control::cmb_speed), defaults.cfg_speed);
  EXPECT_EQ(window_.captions[Control::lbl_env1_0], "ｵﾌﾟｼｮﾝﾎﾟｰﾄ15");
  EXPECT_EQ(program_.Cfg(), defaults);
  EXPECT_EQ(Read(Ini()), ini);
  EXPECT_FALSE(Ended());
}

TEST_F(Startup, LeftoverStatusFileIsRemovedOthersStay) {
  for (const char* name : {"KORVEND.STS", "KORVEND.DOW", "KORVEND.CLP", "KORVEND.$$$"})
    Write(App_File(name), "x");
  Start("");
  EXPECT_FALSE(File_Exists(App_File("KORVEND.STS")));
  for (const char* name : {"KORVEND.DOW", "KORVEND.CLP", "KORVEND.$$$"})
    EXPECT_TRUE(File_Exists(App_File(name)));
}

TEST_F(Startup, SettingsDirectoryWithoutWriteAccessIsReported) {
  // A directory in the place of the new file makes the write fail, also as root.
  std::filesystem::create_directory(os::Fs_Path(Ini() + ".new"));
  Start("");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].rfind("■設定ファイルに書き込めません\n" + Ini(), 0), 0u)
      << dialogs_.messages[0];
  EXPECT_EQ(program_.Cfg(), Default_Settings());
  EXPECT_EQ(window_.screen, Screen::First);  // the run goes on
  EXPECT_FALSE(Ended());
}

// One command line of the start-up: the files in the program directory, and
// what the start-up makes of it.
struct Cmd_Case {
  const char* name;  // the row's test name
  const char* command_line;
  std::vector<std::string> files = {};  // created in the program directory
  const char* message = "";             // the one message, "" for none
  int end_code = -1;                    // -1: the program goes on
  std::optional<Screen> screen = std::nullopt;
  const char* file_name = nullptr;  // cfg_file = program directory + this name (nullptr: not checked)
  const char* title = "";           // cmdline_title
  int mode = 1;                     // selection of the method list
};

const Cmd_Case kCmd_Cases[] = {
    {.name = "SettingsMode", .command_line = "/ENV", .screen = Screen::Env},
    {.name = "SettingsModeOverridesTheOtherSwitches",
     .command_line = "/env /F:NONE.CSV /OPT /T:x",
     .screen = Screen::Env},
    {.name = "MethodWithoutFile", .command_line = "/OPT", .message = kNo_File_Switch, .end_code = 1},
    {.name = "MissingFile", .command_line = "/F:NONE.CSV", .message = kNo_Such_File, .end_code = 1},
    {.name = "File",
     .command_line = "/F:SALES.CSV",
     .files = {"SALES.CSV"},
     .screen = Screen::First,
     .file_name = "SALES.CSV"},
    {.name = "NameInOtherCase",
     .command_line = "/f:sales.csv",
     .files = {"SALES.CSV"},
     .screen = Screen::First,
     .file_name = "SALES.CSV"},
    {.name = "NameInItsOwnCase",
     .command_line = "/f:sales.csv",
     .files = {"sales.csv"},
     .screen = Screen::First,
     .file_name = "sales.csv"},
    {.name = "DirectoryPartDroppedAndCable",
     .command_line = "/F:D:\\DATA\\SALES.CSV /OP15",
     .files = {"SALES.CSV"},
     .screen = Screen::First,
     .file_name = "SALES.CSV",
     .mode = 0},
    {.name = "TitleUpToTheNextSwitch",
     .command_line = "/F:SALES.CSV /T:sales 2024/OPT",
     .files = {"SALES.CSV"},
     .screen = Screen::First,
     .file_name = "SALES.CSV",
     .title = "SALES 2024"},
    {.name = "TitleEndsAtASlash",
     .command_line = "/T:a/b /F:SALES.CSV",
     .files = {"SALES.CSV"},
     .screen = Screen::First,
     .file_name = "SALES.CSV",
     .title = "A"},
    {.name = "TrailingBlanksBelongToTheName",
     .command_line = "/OP15 /F:SALES.CSV  ",
     .files = {"SALES.CSV  "},
     .screen = Screen::First,
     .file_name = "SALES.CSV  ",
     .mode = 0},
    {.name = "TrailingBlanksAreNotDropped",
     .command_line = "/OP15 /F:SALES.CSV  ",
     .files = {"SALES.CSV"},
     .message = kNo_Such_File,
     .end_code = 1},
    {.name = "BothMethodSwitches",
     .command_line = "/OPT /OP15 /F:SALES.CSV",
     .files = {"SALES.CSV"},
     .screen = Screen::First,
     .file_name = "SALES.CSV",
     .mode = 0},
    {.name = "EmptyName", .command_line = "/F:", .message = kNo_Such_File, .end_code = 1},
    {.name = "EmptyNameBeforeASwitch", .command_line = "/F: /OPT", .message = kNo_Such_File, .end_code = 1},
    {.name = "Dot", .command_line = "/F:.", .message = kNo_Such_File, .end_code = 1},
    {.name = "DotDot", .command_line = "/F:..", .message = kNo_Such_File, .end_code = 1},
    {.name = "Directory", .command_line = "/F:SUBDIR", .message = kNot_A_File, .end_code = 1},
    {.name = "DoubleByteNameAndTitle",
     .command_line = "/f:売上表.csv /t:売上",
     .files = {"売上表.csv"},
     .screen = Screen::First,
     .file_name = "売上表.csv",
     .title = "売上"},
    // 表 is 95 5C: a trail byte that is no "\".
    {.name = "TrailByteLikeABackslash",
     .command_line = "/F:C:\\表\\表.CSV",
     .files = {"表.CSV"},
     .screen = Screen::First,
     .file_name = "表.CSV"},
    // The command line as the system gives it, in UTF-8: the name is looked
    // up as it is spelled (ā is C4 81, a CP932 lead byte, before the "\");
    // a title takes CP932, with "?" for what CP932 lacks.
    {.name = "Utf8CommandLine",
     .command_line = U8(u8"/f:D:\\ā\\売上.csv /t:売上é"),
     .files = {U8(u8"売上.CSV")},
     .screen = Screen::First,
     .file_name = U8(u8"売上.CSV"),
     .title = "売上?"},
};

// A row shows by its name in the test list.
void PrintTo(const Cmd_Case& c, std::ostream* out) { *out << c.name; }

// Each row with a fresh program directory, settings file and program.
class Command_Line : public Startup, public ::testing::WithParamInterface<Cmd_Case> {};

// Windows names ignore letter case, lose trailing blanks and are never raw
// CP932 bytes: the rows that need such names are for the other systems.
bool Tells_Names_Apart(const Cmd_Case& c) {
  const std::string line = c.command_line;
  if (!line.empty() && line.back() == ' ') return true;
  for (const auto& f : c.files) {
    if (f != Upper_Ascii(f) || !Is_Utf8(f)) return true;
  }
  return false;
}

TEST_P(Command_Line, StartsAsTheLineSays) {
  const Cmd_Case& c = GetParam();
  SCOPED_TRACE(c.command_line);
  if (os::Names_Ignore_Case() && Tells_Names_Apart(c))
    GTEST_SKIP() << "file names on this system do not tell these names apart";
  std::filesystem::create_directory(os::Fs_Path(App_File("SUBDIR")));
  for (const auto& f : c.files) Write(App_File(f), "data");
  Write_Ini(kSaved_Ini);
  Start(c.command_line);

  const Program& s = program_;
  EXPECT_TRUE(s.Run_From_Cmdline());
  EXPECT_EQ(s.Cfg().cfg_chk_csv, 0);
  EXPECT_EQ(s.Cfg().cfg_chk_file, 0);
  EXPECT_EQ(s.Cfg().cfg_chk_title, 0);
  EXPECT_EQ(s.Cfg().cfg_mode, 1);  // a switch changes only what the window shows
  EXPECT_FALSE(window_.Visible(Control::cmd_text));
  EXPECT_FALSE(window_.Visible(Control::chk_delcr));
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
  if (*c.message) {
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(window_.help_calls, std::vector<int>{-1});  // the help viewer is told to close
  } else {
    EXPECT_TRUE(dialogs_.messages.empty());
  }
  if (c.end_code >= 0) {
    EXPECT_EQ(window_.end_codes, std::vector<int>{c.end_code});
    EXPECT_TRUE(program_.Ended());
    EXPECT_FALSE(window_.shown);
  } else {
    EXPECT_TRUE(window_.end_codes.empty());
    EXPECT_EQ(window_.screen, c.screen);
    EXPECT_TRUE(window_.shown);
  }
  if (c.file_name) {
    EXPECT_EQ(s.Cfg().cfg_file, App_File(c.file_name));
    EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：" + App_File(c.file_name));
  }
  EXPECT_EQ(s.Cmdline_Title(), c.title);
  EXPECT_EQ(window_.Selected(Control::cmb_mode), c.mode);
  if (c.screen == Screen::First) {
    EXPECT_EQ(window_.focus, Control::cmd_trans_1);
    EXPECT_EQ(window_.default_button, Control::cmd_trans_1);
    EXPECT_EQ(window_.captions[Control::lbl_env1_0], c.mode == 0 ? "ｵﾌﾟｼｮﾝﾎﾟｰﾄ15" : "光通信");
    // The saved method is optical and the saved speed 2400: the summary
    // shows the speed the line will run at, 2400 on the cable of /OP15.
    EXPECT_EQ(window_.captions[Control::lbl_env1_2], c.mode == 0 ? "2400" : "9600");
    EXPECT_EQ(window_.Selected(Control::cmb_speed), c.mode == 0 ? 3 : 5);
  }
  if (c.screen == Screen::Env) {
    EXPECT_EQ(window_.default_button, Control::cmd_save_0);
    EXPECT_EQ(window_.cancel_button, Control::cmd_save_1);
    for (Control hidden : {Control::txt_File, Control::cmd_file, Control::chk_file, Control::chk_csv,
                           Control::chk_title, Control::txt_title, Control::chk_ir}) {
      EXPECT_FALSE(window_.Visible(hidden));
    }
    EXPECT_TRUE(s.Cfg().cfg_file.empty());  // not fixed any more: forgotten
  }
}

INSTANTIATE_TEST_SUITE_P(Startup, Command_Line, ::testing::ValuesIn(kCmd_Cases),
                         [](const ::testing::TestParamInfo<Cmd_Case>& info) {
                           return std::string(info.param.name);
                         });

// /F: naming what is there but is no regular file: told so, and the program
// ends, without opening it (a FIFO with no writer would block; the watchdog
// ends the test program if it did). A dangling link names nothing.
TEST_F(Startup, NamesThatAreNoRegularFileAreToldSo) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a FIFO, /dev/zero and symbolic links";
#else
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* message;
  } cases[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); }, kNot_A_File},
      {"zero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, kNot_A_File},
      {"folder.csv", [](const std::string& path) { fs::create_directory(path); }, kNot_A_File},
      {"dangling.csv", [](const std::string& path) { fs::create_symlink("/nonexistent/x.csv", path); },
       kNo_Such_File},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(App_File(c.name));
    Fake_Window window;
    Scripted_Dialogs dialogs;
    Program program{window, dialogs, port_, clock_};
    alarm(30);  // an open that blocks ends the program instead of hanging it
    program.Start_Up(app_dir_, win_dir_, std::string("/F:") + c.name + " /OPT");
    alarm(0);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(window.end_codes, std::vector<int>{1});
  }
#endif
}

TEST_F(Startup, RunTimeFailureGivesTheFatalMessage) {
  window_.fail_on_caption = true;
  Write(App_File("SALES.CSV"), "x");
  Start("/f:sales.csv /t:Ab");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0],
            "エラーが発生しています\nエラーコード： 5\nエラー情報：/F:SALES.CSV /T:AB\n"
            "継続不可能なエラーのため終了します");
  EXPECT_EQ(window_.end_codes, std::vector<int>{kExit_Failure});
}

TEST_F(Startup, StateFlagsStartCleared) {
  const auto expect_cleared = [this] {
    EXPECT_FALSE(program_.Abort_Requested());
    EXPECT_FALSE(program_.Send_File_Ready());
    EXPECT_FALSE(program_.Text_Converted());
    EXPECT_EQ(program_.Work().holds, Work_File::Holds::Nothing);
    EXPECT_FALSE(program_.Timers().tim_syn.Enabled);
    EXPECT_FALSE(program_.Timers().tim_ack.Enabled);
    EXPECT_FALSE(program_.Timers().syn_timeout);
    EXPECT_FALSE(program_.Timers().ack_timeout);
  };
  // A run that leaves a prepared copy after a failed send, a cancel request
  // and ticked timers behind ...
  Write(App_File("DATA.QVX"), "\"F\",\"1\"\r\n\"W\",\"4\"\r\n");
  Write_Ini("MODE = 0\r\nCHK_FILE = -1\r\nFILE = " + App_File("DATA.QVX") + "\r\n");
  Start("");
  port_.failure = Port_Failure::Other;
  program_.cmd_trans_Click(1);
  ASSERT_TRUE(program_.Send_File_Ready());
  program_.cmd_cancel_Click();
  ASSERT_TRUE(program_.Abort_Requested());
  program_.Timers().tim_syn.Start(500, 0);
  program_.Timers().tim_ack.Start(1200, 0);
  program_.Timers().Update(1200);
  Start("");
  expect_cleared();

  // ... and one that leaves a converted text.
  Convert_Text();
  Start("");
  expect_cleared();
}

// The PROGRAM FILES rewrite of a "/F:" path, where the system keeps short
// names: a program directory below C:\Program Files gives a path through
// that directory's own short alias, which names the same file.
TEST_F(Startup, ProgramFilesPathTakesTheSystemsShortName) {
  if (!os::Has_Short_Names()) GTEST_SKIP() << "this system keeps no short names";
  const std::string program_files = "C:\\Program Files";
  ASSERT_TRUE(File_Exists(program_files) || os::Entry_Exists(program_files));
  const auto alias = os::Short_Alias(program_files);
  ASSERT_TRUE(alias.has_value()) << "C:\\Program Files keeps no short name here";
  EXPECT_NE(*alias, "program files");
  // A program directory of its own below it.
  const std::filesystem::path app = os::Fs_Path(program_files) / root_.filename() / "app";
  std::filesystem::create_directories(app);
  const std::string app_dir = os::Path_Of(app);
  Write(Join_Path(app_dir, "SALES.CSV"), "a,b\r\n");
  Write_Ini(kDefault_Ini);
  program_.Start_Up(app_dir, win_dir_, "/F:SALES.CSV");
  const std::string expected = "C:\\" + *alias + app_dir.substr(program_files.size()) + "\\SALES.CSV";
  EXPECT_EQ(program_.Cfg().cfg_file, expected);
  EXPECT_TRUE(File_Exists(program_.Cfg().cfg_file)) << "the short path names the file";
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_FALSE(Ended());
  std::error_code ec;
  std::filesystem::remove_all(app.parent_path(), ec);
}

// A second program on the same work directory, beside program_.
struct Second_Program {
  Fake_Window window;
  Scripted_Dialogs dialogs;
  Opening_Port port;
  System_Clock clock;
  Program program{window, dialogs, port, clock};
};

// A run that died in a conversion left its unfinished files: the start that
// holds the folder removes them; one refused beside a live run does not
// (they may be that run's, being written).
TEST_F(Startup, UnfinishedWorkFilesOfADeadRunAreRemovedByTheLockHolder) {
  const char* unfinished[] = {"korvend.tmp", "KORVEND.DOW.new"};
  for (const char* name : unfinished) Write(App_File(name), "half");
  Write(App_File("KORVEND.DOW"), "kept");
  Start("");
  ASSERT_FALSE(Ended());
  for (const char* name : unfinished) EXPECT_FALSE(File_Exists(App_File(name))) << name;
  EXPECT_EQ(Read(App_File("KORVEND.DOW")), "kept") << "complete: the next send may take it";

  for (const char* name : unfinished) Write(App_File(name), "being written");
  Second_Program second;
  second.program.Start_Up(app_dir_, win_dir_, "");
  ASSERT_EQ(second.window.end_codes, std::vector<int>{kExit_Failure});
  for (const char* name : unfinished) EXPECT_EQ(Read(App_File(name)), "being written") << name;
}

TEST_F(Startup, ASecondInstanceOfTheWorkDirectorySaysSoAndTouchesNoWorkFile) {
  Start("");
  ASSERT_FALSE(Ended());
  const std::string in_use = "■別のKorvendがこのフォルダを使っています\n" + Path_Text(app_dir_) +
                             "\nそちらを終了してから再度実行して下さい";
  Write(App_File("KORVEND.STS"), "leftover");
  Write(App_File("A.CSV"), "a,b\r\n");
  for (const char* line : {"", "/F:A.CSV /CSV /T:X", "/F:NONE.CSV"}) {
    SCOPED_TRACE(line);
    Second_Program second;
    second.program.Start_Up(app_dir_, win_dir_, line);
    EXPECT_EQ(second.dialogs.messages, std::vector<std::string>{in_use});
    EXPECT_EQ(second.window.end_codes, std::vector<int>{kExit_Failure});
    EXPECT_FALSE(second.window.shown);
    EXPECT_EQ(Read(App_File("KORVEND.STS")), "leftover");
  }
  {
    // Settings mode is allowed beside it, and leaves the leftover file alone.
    Second_Program settings;
    settings.program.Start_Up(app_dir_, win_dir_, "/ENV");
    EXPECT_TRUE(settings.dialogs.messages.empty());
    EXPECT_TRUE(settings.window.end_codes.empty());
    EXPECT_EQ(settings.window.screen, Screen::Env);
    EXPECT_EQ(Read(App_File("KORVEND.STS")), "leftover");
  }
  {
    // Settings mode holds no lock, and a lock ends with its program.
    const std::string other = (root_ / "other").string();
    std::filesystem::create_directories(other);
    Second_Program settings;
    settings.program.Start_Up(other, win_dir_, "/ENV");
    auto holder = std::make_unique<Second_Program>();
    holder->program.Start_Up(other, win_dir_, "");
    EXPECT_TRUE(holder->dialogs.messages.empty());
    EXPECT_TRUE(holder->window.end_codes.empty());
    Second_Program refused;
    refused.program.Start_Up(other, win_dir_, "");
    EXPECT_EQ(refused.window.end_codes, std::vector<int>{kExit_Failure});
    holder.reset();
    Second_Program next;
    next.program.Start_Up(other, win_dir_, "");
    EXPECT_TRUE(next.dialogs.messages.empty());
    EXPECT_TRUE(next.window.end_codes.empty());
  }
}

}  // namespace
}  // namespace korvend::test
