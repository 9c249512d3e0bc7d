// The settings screen (Save, Cancel, leaving it) and the window's small
// handlers, driven as the user would through the recording window.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/program_fixture.h"
#include "link/messages.h"
#include "link/setup.h"

namespace korvend::test {
namespace {

// Checks the settings screen by its effects: the settings file, the settings in memory, the
// messages, the port openings and what the window shows. The window, dialogs and port are
// recording doubles, and setting a control there runs no handler, so the tests call the click
// handlers themselves. A test writes the settings file, calls Start with a command line, opens the
// screen with cmd_mode_Click (the /ENV switch opens it by itself), changes controls and then saves
// or cancels. The text below has a fixed file, a fixed title and CSV turned on, so that clearing,
// keeping and changing them can be told apart.
constexpr const char* kSaved_Ini =
    "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = C:\\DATA\\OLD.CSV\r\n"
    "CHK_TITLE = -1\r\nTITLE = 売上\r\nCHK_CSV = -1\r\nIR = -1\r\n";
constexpr const char* kNo_Title =
    "■タイトルが入力されていません\nタイトル固定を設定している場合はファイル名を入力して下さい";

class EnvScreen : public Program_Test {
 protected:
  // The click handler of the method list changes the speed list too: method 1 selects speed 5. A
  // speed picked before method 1 is therefore lost. Port and speed have no handler call here;
  // their selection counts when Save reads it.
  void Pick(Control list, int index) {
    window_.Select(list, index);
    if (list == Control::cmb_mode) program_.cmb_mode_Click();
  }
  // The box is set before its handler runs, because the handler gets no argument and has to look
  // at the window. chk_file has no handler call here, so its tick takes effect at Save.
  void Tick(Control box, bool ticked) {
    window_.Set_Checked(box, ticked);
    if (box == Control::chk_csv) program_.chk_csv_Click();
    if (box == Control::chk_title) program_.chk_title_Click();
  }
  // Both buttons share one handler, and the index tells them apart: 0 saves, 1 leaves without
  // saving.
  void Save() { program_.cmd_save_Click(0); }
  void Cancel() { program_.cmd_save_Click(1); }
};

TEST_F(EnvScreen, SettingsModeSaveStoresTheListsAndClearsTheRest) {
  Write_Ini(kSaved_Ini);
  Start("/ENV");
  ASSERT_EQ(window_.screen, Screen::Env);
  Pick(Control::cmb_port, 2);
  Pick(Control::cmb_speed, 2);
  Save();
  ASSERT_EQ(port_.opens.size(), 1u);
  // List positions count from 0 and port numbers from 1, so position 2 is port 3. Speed position 2
  // stands for 1200.
  EXPECT_EQ(port_.opens[0].port, 3);
  EXPECT_EQ(port_.opens[0].line_format, "1200,n,8,1");
  // Save opens the port only to try it and must close it again.
  EXPECT_FALSE(port_.Is_Open());
  // In settings mode the file, title and CSV entries are emptied, although the file had all of
  // them set. IR keeps its -1. In this file -1 is a ticked box and 0 an unticked one.
  EXPECT_EQ(Read(Ini()),
            "MODE =  0\r\nPORT =  2\r\nSPEED =  2\r\nCHK_FILE =  0\r\nFILE = \r\nCHK_TITLE =  0\r\n"
            "TITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n");
  EXPECT_EQ(window_.end_codes, std::vector<int>{kExit_Normal});
  EXPECT_TRUE(dialogs_.messages.empty());
}

// The stored speed 1 must not survive the change of method: method 1 selects position 5, which is
// 9600, both for the trial opening and in the file. The switch is given in small letters here and
// works the same.
TEST_F(EnvScreen, SettingsModeSaveWithTheOpticalMethodStoresSpeed9600) {
  Write_Ini("MODE =  0\r\nSPEED =  1\r\n");
  Start("/env");
  Pick(Control::cmb_mode, 1);
  Save();
  EXPECT_EQ(port_.opens.at(0).line_format, "9600,n,8,1");
  // The first 34 characters are three whole lines with their line ends: 11 + 11 + 12.
  EXPECT_EQ(Read(Ini()).substr(0, 34), "MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\n");
  EXPECT_EQ(window_.end_codes, std::vector<int>{kExit_Normal});
}

TEST_F(EnvScreen, SettingsModeCancelLeavesTheFileAndEnds) {
  Write_Ini(kSaved_Ini);
  Start("/ENV");
  Pick(Control::cmb_port, 3);
  Cancel();
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
  // Cancel does not try the port, so a port that cannot be used never keeps the user from leaving.
  EXPECT_TRUE(port_.opens.empty());
  EXPECT_EQ(window_.end_codes, std::vector<int>{kExit_Normal});
}

TEST_F(EnvScreen, UnusablePortStopsSaveAndKeepsTheNewSelections) {
  Write_Ini(kSaved_Ini);
  Start("");
  program_.cmd_mode_Click();
  Pick(Control::cmb_mode, 1);
  Pick(Control::cmb_port, 1);
  // The double refuses every opening from here on, so the trial opening inside Save fails after
  // the selections were read.
  port_.failure = Port_Failure::Unavailable;
  Save();
  // The five lines, then what COM2 is and why it failed.
  const std::string message = Port_Unavailable_Message() + "\nCOM2 → refused by the test";
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{message});
  EXPECT_EQ(window_.screen, Screen::Env);
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
  // The selections go into the settings in memory before the port is tried. A refused port
  // therefore leaves memory with the new values and the file with the old ones.
  EXPECT_EQ(program_.Cfg().cfg_mode, 1);
  EXPECT_EQ(program_.Cfg().cfg_port, 1);

  // Any other failure of the port stops Save too, and says why: Save never
  // stops without a message.
  port_.failure = Port_Failure::Other;
  Save();
  // The list of messages is not cleared between the two presses, so the second refusal shows as a
  // second entry.
  EXPECT_EQ(dialogs_.messages, (std::vector<std::string>{message, message}));
  EXPECT_EQ(window_.screen, Screen::Env);

  // Cancel then keeps the selections of the failed save in force.
  Cancel();
  EXPECT_EQ(window_.screen, Screen::First);
  EXPECT_EQ(window_.captions[Control::lbl_env1_0], "光通信");
  EXPECT_EQ(window_.captions[Control::lbl_env1_1], "COM2");
  // Nobody picked this speed: it comes from position 5, which method 1 selected.
  EXPECT_EQ(window_.captions[Control::lbl_env1_2], "9600");
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
  EXPECT_TRUE(window_.end_codes.empty());
}

// A title or a file name that KORVEND.INI or the F record cannot hold stops
// Save with its message, the file untouched; what they can hold is saved and
// read back as typed.
TEST_F(EnvScreen, TitlesAndNamesThatTheFileCannotHoldAreRefused) {
  constexpr const char* kTitle_Unfit = "■タイトルに改行と \" は使えません\nタイトルを入力し直して下さい";
  constexpr const char* kName_Unfit =
      "■このファイルは転送ファイルに指定できません\nファイル名かフォルダ名に改行があります";
  // A double quote is refused in a title but accepted in a file name, while a line break is
  // refused in both. The text "売上\nSPEED = 0" shows why: written as it is, its second half would
  // stand in the file as a SPEED line of its own. The text with a zero byte is given its length, 5
  // bytes in Shift-JIS (2 + 1 + 2), since a plain literal would end at the zero.
  const struct {
    Control box;
    std::string text;
    const char* message;  // nullptr: saved
  } cases[] = {
      {Control::txt_title, "売上\r\n月次", kTitle_Unfit},
      {Control::txt_title, "売上\nSPEED = 0", kTitle_Unfit},
      {Control::txt_title, "売上\r", kTitle_Unfit},
      {Control::txt_title, std::string("売\0上", 5), kTitle_Unfit},
      {Control::txt_title, "\"売上\"", kTitle_Unfit},
      {Control::txt_title, "A'B=C", nullptr},
      {Control::txt_File, "/data/a\nb.csv", kName_Unfit},
      {Control::txt_File, "/data/a\rb.csv", kName_Unfit},
      {Control::txt_File, " /data/a b.csv ", nullptr},
      {Control::txt_File, "/data/\"a\".csv", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write_Ini(kSaved_Ini);
    Start("");
    dialogs_.messages.clear();
    program_.cmd_mode_Click();
    window_.Set_Text(c.box, c.text);
    // The focus is put on another control first, so that finding it on the refused box proves that
    // Save moved it there.
    window_.focus = Control::cmb_mode;
    Save();
    if (c.message) {
      EXPECT_EQ(dialogs_.messages, std::vector<std::string>{c.message});
      EXPECT_EQ(window_.focus, c.box);
      EXPECT_EQ(window_.screen, Screen::Env);
      EXPECT_EQ(Read(Ini()), kSaved_Ini);
      continue;
    }
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(window_.screen, Screen::First);
    Settings back;
    // The file is read back and compared as a whole with the settings in memory, so a value that
    // spilled into another entry would show. The text itself must match to the byte, with the
    // spaces at both ends of the file name.
    ASSERT_TRUE(Load_Env(back, Ini(), 1));
    EXPECT_EQ(back, program_.Cfg());
    EXPECT_EQ(c.box == Control::txt_title ? back.cfg_title : back.cfg_file, c.text);
  }

  // The file dialog's choice is held to the same rule.
  Write_Ini(kSaved_Ini);
  Start("");
  dialogs_.messages.clear();
  program_.cmd_mode_Click();
  dialogs_.file_answers.push_back(std::string("/data/a\nb.csv"));
  program_.cmd_file_Click();
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kName_Unfit});
  // The name is refused when it is chosen, before any Save, and the box keeps the old one.
  EXPECT_EQ(window_.Text(Control::txt_File), "C:\\DATA\\OLD.CSV");
}

// Another copy of the program saved its settings after this one read them:
// this copy's save writes what it changed over them, and shows what is in
// force then.
TEST_F(EnvScreen, SaveKeepsWhatAnotherCopySavedMeanwhile) {
  Write_Ini(kSaved_Ini);
  Start("");
  // The other copy is played by changing the file directly after Start has read it. This program
  // still holds speed 5, title 売上 and IR -1 in memory.
  Settings other;
  ASSERT_TRUE(Load_Env(other, Ini(), 1));
  other.cfg_speed = 2;
  other.cfg_title = "他";
  other.cfg_ir = 0;
  ASSERT_TRUE(Save_Env(other, Ini()));

  program_.cmd_mode_Click();
  Pick(Control::cmb_port, 3);
  Save();
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(window_.screen, Screen::First);
  // Only the port was changed on this screen, so only the port may differ from what the other copy
  // wrote. The speed list still stood at 5 when Save was pressed, yet the 2 in the file wins,
  // because 5 was not a change made here.
  Settings expected = other;
  expected.cfg_port = 3;
  Settings back;
  ASSERT_TRUE(Load_Env(back, Ini(), 1));
  EXPECT_EQ(back, expected);
  EXPECT_EQ(program_.Cfg(), expected);
  // The lists must follow the merged values as well, or the next save would take the old speed for
  // a change.
  EXPECT_EQ(window_.Selected(Control::cmb_speed), 2);
  EXPECT_EQ(window_.Selected(Control::cmb_port), 3);

  // Saving again without a change writes back nothing stale.
  ASSERT_TRUE(Save_Env(other, Ini()));
  program_.cmd_mode_Click();
  Save();
  ASSERT_TRUE(Load_Env(back, Ini(), 1));
  EXPECT_EQ(back, other);
}

TEST_F(EnvScreen, FixedTitleNeedsATitle) {
  Write_Ini(kSaved_Ini);
  Start("");
  program_.cmd_mode_Click();
  ASSERT_TRUE(window_.Visible(Control::txt_title));
  EXPECT_EQ(window_.Text(Control::txt_title), "売上");
  // A title of spaces alone counts as no title.
  window_.Set_Text(Control::txt_title, "   ");
  Tick(Control::chk_file, false);
  window_.focus = Control::cmb_mode;
  Save();
  EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kNo_Title});
  EXPECT_EQ(window_.focus, Control::txt_title);
  EXPECT_EQ(window_.screen, Screen::Env);
  EXPECT_EQ(Read(Ini()), kSaved_Ini);
  // The assignments before the check stay in memory.
  EXPECT_EQ(program_.Cfg().cfg_chk_file, 0);
  EXPECT_EQ(program_.Cfg().cfg_title, "売上");

  // Unticked with an empty box: saved without a message.
  Tick(Control::chk_title, false);
  // Unticking the box empties the title at once, before Save.
  EXPECT_EQ(window_.Text(Control::txt_title), "");
  Save();
  // The one message is still that of the first attempt; this save added none.
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(window_.screen, Screen::First);
  EXPECT_EQ(Read(Ini()),
            "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = C:\\DATA\\OLD.CSV\r\n"
            "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = -1\r\nIR = -1\r\n");
}

// A list left without an entry (a settings file gives none: a position that
// its list lacks is read as the default, SettingsFileTest) stops Save.
TEST_F(EnvScreen, AListWithoutAnEntryIsNamedAndNothingIsSaved) {
  constexpr const char* kNo_Mode = "■通信方式が選択されていません\n一覧から通信方式を選んで下さい";
  constexpr const char* kNo_Port = "■通信に使うｼﾘｱﾙﾎﾟｰﾄが選択されていません\n一覧からｼﾘｱﾙﾎﾟｰﾄを選んで下さい";
  constexpr const char* kNo_Speed = "■通信速度が選択されていません\n一覧から通信速度を選んで下さい";
  const std::vector<std::pair<Control, const char*>> cases[] = {
      // the lists without an entry, in the order Save names them
      {{Control::cmb_mode, kNo_Mode}},
      {{Control::cmb_port, kNo_Port}, {Control::cmb_speed, kNo_Speed}},
      {{Control::cmb_speed, kNo_Speed}},
  };
  for (const auto& misses : cases) {
    SCOPED_TRACE(misses.front().second);
    Write_Ini(kSaved_Ini);
    Start("");
    const Settings stored = program_.Cfg();
    dialogs_.messages.clear();
    // The same port double serves each round, so the openings are cleared to keep the trial of one
    // round out of the count of the next.
    port_.opens.clear();

    // Cancel keeps the stored values, in memory and in the file, and shows
    // them in the lists again.
    program_.cmd_mode_Click();
    // The entry is taken away with Select and not with Pick, so the handler of the method list
    // does not run on a list without a selection.
    for (const auto& [list, message] : misses) window_.Select(list, -1);
    Cancel();
    EXPECT_EQ(program_.Cfg(), stored);
    EXPECT_EQ(Read(Ini()), kSaved_Ini);
    EXPECT_EQ(window_.Selected(Control::cmb_mode), stored.cfg_mode);
    EXPECT_EQ(window_.Selected(Control::cmb_port), stored.cfg_port);
    EXPECT_EQ(window_.Selected(Control::cmb_speed), stored.cfg_speed);

    // Save names each list without an entry in turn and saves nothing.
    program_.cmd_mode_Click();
    for (const auto& [list, message] : misses) window_.Select(list, -1);
    // Save stops at the first list without an entry. With port and speed both missing, the first
    // press names the port only; after a port is picked, the next press names the speed.
    for (const auto& [list, message] : misses) {
      Save();
      EXPECT_EQ(dialogs_.messages, std::vector<std::string>{message});
      EXPECT_EQ(window_.focus, list);
      EXPECT_EQ(window_.screen, Screen::Env);
      EXPECT_TRUE(port_.opens.empty());
      EXPECT_EQ(Read(Ini()), kSaved_Ini);
      // This check comes before anything is taken over, so memory keeps the stored values too. A
      // refused title or port leaves some new values in memory.
      EXPECT_EQ(program_.Cfg(), stored);
      dialogs_.messages.clear();
      Pick(list, 1);
    }
    Save();
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(window_.screen, Screen::First);
    EXPECT_EQ(port_.opens.size(), 1u);
    EXPECT_NE(Read(Ini()), kSaved_Ini);
  }
}

TEST_F(EnvScreen, InteractiveSaveStoresEveryControlAndRefreshesTheSummary) {
  Start("");
  program_.cmd_mode_Click();
  EXPECT_TRUE(window_.Visible(Control::txt_File));
  // The title controls show only while CSV is ticked, and it is off at this start.
  EXPECT_FALSE(window_.Visible(Control::chk_title));
  Pick(Control::cmb_speed, 6);
  Pick(Control::cmb_port, 3);
  dialogs_.file_answers.push_back(std::string("/home/u/売上表.csv"));
  program_.cmd_file_Click();
  Tick(Control::chk_file, true);
  Tick(Control::chk_csv, true);
  EXPECT_TRUE(window_.Visible(Control::chk_title));
  EXPECT_TRUE(window_.Visible(Control::txt_title));
  Tick(Control::chk_title, true);
  window_.Set_Text(Control::txt_title, " 月次 ");
  Save();
  EXPECT_TRUE(dialogs_.messages.empty());
  // The spaces around the title are kept. Of the two spaces after "TITLE =" the first belongs to
  // the file's format and the second to the title.
  EXPECT_EQ(Read(Ini()),
            "MODE =  0\r\nPORT =  3\r\nSPEED =  6\r\nCHK_FILE = -1\r\nFILE = /home/u/売上表.csv\r\n"
            "CHK_TITLE = -1\r\nTITLE =  月次 \r\nCHK_CSV = -1\r\nIR =  0\r\n");
  EXPECT_EQ(port_.opens.at(0).line_format, "19200,n,8,1");
  EXPECT_EQ(window_.screen, Screen::First);
  EXPECT_EQ(window_.focus, Control::cmd_trans_1);
  EXPECT_EQ(window_.captions[Control::lbl_env1_1], "COM4");
  EXPECT_EQ(window_.captions[Control::lbl_env1_2], "19200");
  EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：（ＣＳＶ）（固定）/home/u/売上表.csv");
  EXPECT_TRUE(window_.end_codes.empty());
}

// The file pairs method 1 with speed 2, which the optical rule does not allow. Cancel therefore
// brings back method and port as stored, but speed 5, and the summary shows 9600 and not 1200.
TEST_F(EnvScreen, InteractiveCancelRestoresTheLists) {
  Write_Ini("MODE =  1\r\nPORT =  1\r\nSPEED =  2\r\n");
  Start("");
  program_.cmd_mode_Click();
  Pick(Control::cmb_mode, 0);
  Pick(Control::cmb_port, 3);
  Pick(Control::cmb_speed, 0);
  Cancel();
  EXPECT_EQ(window_.Selected(Control::cmb_port), 1);
  EXPECT_EQ(window_.Selected(Control::cmb_mode), 1);
  EXPECT_EQ(window_.Selected(Control::cmb_speed), 5);  // the optical rule ran again
  EXPECT_FALSE(window_.Visible(Control::cmb_speed));
  EXPECT_EQ(window_.captions[Control::lbl_env1_1], "COM2");
  EXPECT_EQ(window_.captions[Control::lbl_env1_2], "9600");
  EXPECT_EQ(program_.Cfg().cfg_port, 1);
  EXPECT_TRUE(port_.opens.empty());
}

TEST_F(EnvScreen, SendModeSaveClearsTheFileSettingsAndShowsTheSwitchFileAgain) {
  Write_Ini(kSaved_Ini);
  Write(App_File("SALES.CSV"), "a,b\r\n");
  // The name is given in small letters, and the program goes on to use the name as it stands on
  // the disk.
  Start("/F:sales.csv /OPT");
  program_.cmd_mode_Click();
  for (Control c : {Control::txt_File, Control::cmd_file, Control::chk_file, Control::chk_csv,
                    Control::chk_title, Control::txt_title, Control::chk_ir}) {
    EXPECT_FALSE(window_.Visible(c));
  }
  Save();
  // The file named by the switch is never stored: FILE is written empty. The method that /OPT
  // chose is stored, as MODE 1.
  EXPECT_EQ(Read(Ini()),
            "MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\nCHK_TITLE =  0\r\n"
            "TITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n");
  EXPECT_EQ(window_.screen, Screen::First);
  // Save emptied the file name for the settings file, so the name from the switch has to be put
  // back in memory; without it there would be nothing left to send.
  EXPECT_EQ(program_.Cfg().cfg_file, App_File("SALES.CSV"));
  EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：" + App_File("SALES.CSV"));
  EXPECT_TRUE(window_.end_codes.empty());
}

TEST_F(EnvScreen, UnwritableSettingsFileKeepsTheScreenOpen) {
  Start("");
  program_.cmd_mode_Click();
  // Save writes through a file with .new added to the name. A directory of that name makes the
  // writing fail while the settings file stays whole.
  const auto blocker = os::Fs_Path(Ini() + ".new");
  std::filesystem::create_directory(blocker);
  Pick(Control::cmb_port, 2);
  Save();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // rfind with position 0 tests the beginning only; what follows the path is left open.
  EXPECT_EQ(dialogs_.messages[0].rfind("■設定ファイルに書き込めません\n" + Ini() + "\n", 0), 0u);
  EXPECT_EQ(window_.screen, Screen::Env);
  EXPECT_EQ(Read(Ini()), kDefault_Ini);
  std::filesystem::remove(blocker);
  // Nothing is picked again: the screen kept port 2 from the failed attempt.
  Save();
  EXPECT_EQ(window_.screen, Screen::First);
  EXPECT_EQ(Read(Ini()).substr(0, 22), "MODE =  0\r\nPORT =  2\r\n");
}

// Opening the screen is what forgets the two names, in memory as well, because their boxes for
// fixing them are unticked. Cancel does not bring them back, so the caption is left with its CSV
// mark alone.
TEST_F(EnvScreen, FileNameThatIsNotFixedIsForgotten) {
  Write_Ini("CHK_FILE =  0\r\nFILE = C:\\A.CSV\r\nCHK_CSV = -1\r\nCHK_TITLE =  0\r\nTITLE = T\r\n");
  Start("");
  EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：（ＣＳＶ）C:\\A.CSV");
  program_.cmd_mode_Click();
  EXPECT_EQ(window_.Text(Control::txt_File), "");
  EXPECT_EQ(window_.Text(Control::txt_title), "");
  EXPECT_TRUE(program_.Cfg().cfg_file.empty());
  EXPECT_TRUE(program_.Cfg().cfg_title.empty());
  Cancel();
  EXPECT_EQ(window_.captions[Control::lbl_env1_3], "送信ファイル名：（ＣＳＶ）");
}

// The handler of the CSV box clears the title settings in memory at once, while the CSV setting
// itself waits for Save. After Cancel the two differ: CSV is still -1, the title is gone.
TEST_F(EnvScreen, UntickingCsvClearsTheFixedTitleEvenOnCancel) {
  Write_Ini(kSaved_Ini);
  Start("");
  program_.cmd_mode_Click();
  EXPECT_TRUE(window_.Checked(Control::chk_title));
  Tick(Control::chk_csv, false);
  EXPECT_FALSE(window_.Visible(Control::chk_title));
  EXPECT_FALSE(window_.Visible(Control::txt_title));
  Cancel();
  EXPECT_EQ(program_.Cfg().cfg_chk_title, 0);
  EXPECT_EQ(program_.Cfg().cfg_title, "");
  EXPECT_EQ(program_.Cfg().cfg_chk_csv, -1);  // not saved
  // Opened again: the title controls follow the CSV setting, not the box.
  program_.cmd_mode_Click();
  EXPECT_TRUE(window_.Checked(Control::chk_csv));
  EXPECT_TRUE(window_.Visible(Control::txt_title));
  EXPECT_FALSE(window_.Checked(Control::chk_title));
}

TEST_F(EnvScreen, OpticalRuleAndTheHiddenIrBox) {
  Write_Ini("IR = -1\r\nSPEED =  2\r\n");
  Start("");
  program_.cmd_mode_Click();
  EXPECT_TRUE(window_.Checked(Control::chk_ir));
  Pick(Control::cmb_mode, 1);
  EXPECT_EQ(window_.Selected(Control::cmb_speed), 5);
  EXPECT_FALSE(window_.Visible(Control::cmb_speed));
  EXPECT_FALSE(window_.Visible(Control::lbl_speed));
  EXPECT_TRUE(window_.Visible(Control::lbl_mode_opt));
  EXPECT_FALSE(window_.Visible(Control::chk_ir));
  Pick(Control::cmb_mode, 0);
  EXPECT_EQ(window_.Selected(Control::cmb_speed), 5);  // not restored
  EXPECT_TRUE(window_.Visible(Control::cmb_speed));
  EXPECT_TRUE(window_.Visible(Control::lbl_speed));
  EXPECT_FALSE(window_.Visible(Control::lbl_mode_opt));
  // The IR box stays hidden after the return to method 0, but its tick is kept, and Save writes it
  // as -1.
  EXPECT_FALSE(window_.Visible(Control::chk_ir));
  Save();
  EXPECT_NE(Read(Ini()).find("SPEED =  5\r\n"), std::string::npos);
  EXPECT_NE(Read(Ini()).find("IR = -1\r\n"), std::string::npos);
}

TEST_F(EnvScreen, FileDialogChoosesOrKeeps) {
  Start("");
  // A converted text is made ready first, to see which use of the file dialog drops it. Cancelling
  // keeps it; choosing a file discards it.
  Convert_Text();
  program_.cmd_mode_Click();
  program_.cmd_file_Click();  // cancelled
  ASSERT_EQ(dialogs_.file_requests.size(), 1u);
  EXPECT_EQ(dialogs_.file_requests[0].title, "ファイルの指定");
  // Text files first, as the dialog opens; spreadsheets before all files.
  EXPECT_EQ(dialogs_.file_requests[0].filter,
            "Text File (*.CSV;*.TXT;*.QVX)|*.CSV;*.TXT;*.QVX|"
            "表計算ファイル (*.xlsx;*.xlsm;*.ods;*.xls)|*.xlsx;*.xlsm;*.ods;*.xls|"
            "All Files (*.*)|*.*|");
  EXPECT_TRUE(program_.Text_Converted());
  EXPECT_EQ(window_.Text(Control::txt_File), "");
  dialogs_.file_answers.push_back(std::string("/tmp/A.QVX"));
  program_.cmd_file_Click();
  EXPECT_FALSE(program_.Text_Converted());
  EXPECT_EQ(window_.Text(Control::txt_File), "/tmp/A.QVX");
  EXPECT_TRUE(program_.Cfg().cfg_file.empty());  // only Save takes it
}

TEST_F(EnvScreen, ScreensTimersHelpAndEnding) {
  Write(App_File("KORVEND.CLP"), "x");
  Start("");
  program_.Show_Send();
  EXPECT_EQ(window_.screen, Screen::Send);
  EXPECT_EQ(window_.default_button, std::nullopt);
  EXPECT_EQ(window_.cancel_button, Control::cmd_cancel);

  Reply_Timers& timers = program_.Timers();
  timers.tim_syn.Start(500, 0);
  timers.tim_ack.Start(1200, 0);
  // Both timers start at 0, with 500 and 1200 to run, so 1200 is the first moment at which both
  // are due.
  timers.Update(1200);  // both ticks are due
  program_.cmd_cancel_Click();
  EXPECT_TRUE(timers.syn_timeout);
  EXPECT_TRUE(timers.ack_timeout);
  EXPECT_TRUE(program_.Abort_Requested());
  program_.Show_First();
  EXPECT_EQ(window_.screen, Screen::First);
  EXPECT_FALSE(timers.tim_syn.Enabled);
  EXPECT_EQ(timers.tim_syn.Interval, 0);
  EXPECT_FALSE(timers.tim_ack.Enabled);
  EXPECT_EQ(timers.tim_ack.Interval, 0);
  // Stopping the timers does not take back timeouts already noted, so the test clears both flags
  // by hand. A flag set after this can come only from a timer still running.
  timers.syn_timeout = timers.ack_timeout = false;
  timers.Update(10000);  // stopped timers tick no more
  EXPECT_FALSE(timers.syn_timeout);
  EXPECT_FALSE(timers.ack_timeout);

  program_.help_Click(0);
  program_.help_Click(1);
  EXPECT_EQ(window_.help_calls, (std::vector<int>{1000, 3000}));

  program_.cmd_trans_Click(0);  // close
  EXPECT_FALSE(program_.Abort_Requested());
  // Closing also deletes the KORVEND.CLP that the test put in the program's folder.
  EXPECT_FALSE(File_Exists(App_File("KORVEND.CLP")));
  EXPECT_EQ(window_.end_codes, std::vector<int>{kExit_Normal});
}

TEST_F(EnvScreen, CloseBoxClosesTheHelpViewer) {
  Start("");
  program_.Form_Close();
  // The window double notes closing the help viewer as -1 among the help contexts.
  EXPECT_EQ(window_.help_calls, std::vector<int>{-1});
  EXPECT_EQ(window_.end_codes, std::vector<int>{kExit_Normal});
}

}  // namespace
}  // namespace korvend::test
