// What the program remembers and guesses around its file dialogs and what
// the first screen's preview takes: the folder last used (KORVEND.DIR, what
// it writes, what it refuses to believe) and that both dialogs open there;
// a chosen *.csv file ticking the CSV box; the preview button's subject
// with each of the settings that a send would take.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/last_folder.h"
#include "app/preview.h"
#include "app/program_fixture.h"
#include "app/readings.h"
#include "support/file_bytes.h"

namespace korvend::test {
namespace {

using Last_Folder_Test = Program_Test;

TEST_F(Last_Folder_Test, TheStoreKeepsTheChosenFilesFolder) {
  const std::string settings = Join_Path(root_.string(), "settings");  // not there yet: the save makes it
  // A Japanese folder name in the system's form: on Linux its raw CP932
  // bytes (a folder copied from an old Windows disk), on Windows UTF-8, the
  // form of every program path there (CP932 bytes would be no name).
#ifdef _WIN32
  const std::string data = Join_Path(root_.string(), os::Path_Of(std::filesystem::path(u8"売上 2024")));
#else
  const std::string data = Join_Path(root_.string(), "売上 2024");
#endif
  std::filesystem::create_directories(os::Fs_Path(data));
  EXPECT_EQ(Load_Last_Folder(settings), "");  // nothing kept yet
  ASSERT_TRUE(Save_Last_Folder(settings, Join_Path(data, "a.csv")));
  // The file's form, on purpose: the folder and a LF.
  EXPECT_EQ(Read(Last_Folder_Path(settings)), data + "\n");
  EXPECT_EQ(Load_Last_Folder(settings), data);
  EXPECT_FALSE(Save_Last_Folder(settings, "a.csv"));  // no folder part: the store stays
  EXPECT_EQ(Load_Last_Folder(settings), data);
  // A folder that has gone since is not offered.
  std::filesystem::remove_all(os::Fs_Path(data));
  EXPECT_EQ(Load_Last_Folder(settings), "");
}

TEST(Last_Folder, DamagedBytesNameNoFolder) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string folder;
  };
  const Case cases[] = {
      {"one line", "/home/kei/data\n", "/home/kei/data"},
      {"blanks kept", " /a b \n", " /a b "},
      {"empty", "", ""},
      {"only a LF", "\n", ""},
      {"no last LF", "/home/kei/data", ""},
      {"two lines", "/a\n/b\n", ""},
      {"a CR", "/a\r\n", ""},
      {"a NUL", std::string("/a\0b\n", 5), ""},
      {"too long", std::string(kLast_Folder_Max_Bytes, 'a') + "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse_Last_Folder(c.bytes), c.folder);
  }
  EXPECT_EQ(Parse_Last_Folder(Last_Folder_Text("/x/y")), "/x/y");
}

// Both dialogs open where the last choice of either was made; a cancel
// keeps the folder.
TEST_F(Last_Folder_Test, BothFileDialogsOpenInTheFolderLastUsed) {
  const std::string data = Join_Path(root_.string(), "data");
  const std::string notes = Join_Path(root_.string(), "notes");
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(notes);
  Write(Join_Path(data, "SALES.CSV"), "a,b\r\n");
  Write(Join_Path(notes, "memo.txt"), "abc\r\n");
  Start("");

  program_.cmd_mode_Click();
  program_.cmd_file_Click();  // nothing kept yet: where the dialog opens by itself
  dialogs_.file_answers.push_back(Join_Path(data, "SALES.CSV"));
  program_.cmd_file_Click();
  program_.cmd_file_Click();  // cancelled
  program_.cmd_save_Click(1);
  dialogs_.file_answers.push_back(Join_Path(notes, "memo.txt"));
  dialogs_.input_answers.push_back("MEMO");
  program_.cmd_text_Click();  // opens in data, chooses in notes
  ASSERT_TRUE(program_.Text_Converted());
  program_.cmd_text_Click();  // cancelled
  program_.cmd_mode_Click();
  program_.cmd_file_Click();

  ASSERT_EQ(dialogs_.file_requests.size(), 6u);
  const std::string opened[] = {"", "", data, data, notes, notes};
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(dialogs_.file_requests[i].folder, opened[i]) << "dialog " << i;
  // Not a setting of KORVEND.INI: the nine keys stay nine.
  EXPECT_EQ(Read(Ini()).find("notes"), std::string::npos);
}

// A file named *.csv in any case ticks the CSV box, with the tick's effects
// (the title controls shown); another name leaves the tick as it was.
TEST_F(Last_Folder_Test, ChoosingACsvFileTicksTheCsvBox) {
  Start("");
  struct Case {
    const char* file;
    bool ticked_before;
    bool ticked_after;
  };
  const Case cases[] = {
      {"/d/SALES.CSV", false, true},  {"/d/sales.csv", false, true}, {"/d/Sales.Csv", false, true},
      {"/d/sales.txt", false, false}, {"/d/sales.txt", true, true},  {"/d/csv", false, false},
      {"/d/a.csv.txt", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    program_.cmd_mode_Click();
    window_.Set_Checked(Control::chk_csv, c.ticked_before);
    program_.chk_csv_Click();
    dialogs_.file_answers.push_back(std::string(c.file));
    program_.cmd_file_Click();
    EXPECT_EQ(window_.Text(Control::txt_File), c.file);
    EXPECT_EQ(window_.Checked(Control::chk_csv), c.ticked_after);
    EXPECT_EQ(window_.Visible(Control::chk_title), c.ticked_after);
    EXPECT_EQ(window_.Visible(Control::txt_title), c.ticked_after);
    program_.cmd_save_Click(1);
  }
  // A cancelled dialog ticks nothing.
  program_.cmd_mode_Click();
  window_.Set_Checked(Control::chk_csv, false);
  program_.chk_csv_Click();
  program_.cmd_file_Click();
  EXPECT_FALSE(window_.Checked(Control::chk_csv));
}

using Preview_Button = Program_Test;

constexpr const char* kCsv = "名前,数\r\nペン,12\r\n";

TEST_F(Preview_Button, TakesTheFileAsTheNextSendWould) {
  Write(App_File("SALES.CSV"), kCsv);
  Write_Ini("MODE =  1\r\nPORT =  1\r\nSPEED =  4\r\nCHK_FILE = -1\r\nFILE = " + App_File("SALES.CSV") +
            "\r\nCHK_TITLE = -1\r\nTITLE = 月次\r\nCHK_CSV = -1\r\nIR =  0\r\n");
  Readings picked;
  ASSERT_TRUE(picked.Set(App_File("SALES.CSV"), Encoding_Choice::Utf8));
  ASSERT_TRUE(Save_Readings(win_dir_, picked));
  Start("");
  program_.cmd_preview_Click();
  ASSERT_EQ(window_.previews.size(), 1u);
  const Preview_Subject& s = window_.previews[0];
  EXPECT_EQ(s.path, App_File("SALES.CSV"));
  EXPECT_EQ(s.shown_path, App_File("SALES.CSV"));
  EXPECT_TRUE(s.csv);
  EXPECT_EQ(s.title, "月次");
  EXPECT_EQ(s.reading, Encoding_Choice::Utf8);
  EXPECT_TRUE(s.pick_reading);
  EXPECT_EQ(s.sheet, std::nullopt);
  EXPECT_EQ(s.settings.cfg_mode, 1);
  EXPECT_EQ(s.settings.cfg_speed, 4);
  EXPECT_EQ(s.settings_dir, win_dir_);
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(dialogs_.input_requests.empty()) << "the preview asks for no title";
}

// Each setting that a send takes the file with, changed on its own.
TEST_F(Preview_Button, EachSettingReachesThePreview) {
  Write(App_File("SALES.CSV"), kCsv);
  struct Case {
    const char* name;
    std::string ini_tail;  // CHK_TITLE, TITLE and CHK_CSV
    std::string command_line;
    std::optional<Encoding_Choice> option;  // --encoding
    bool csv;
    std::string title;
    Encoding_Choice reading;
  };
  const Case cases[] = {
      {"not ticked", "CHK_TITLE =  0\r\nTITLE = 月次\r\nCHK_CSV =  0\r\n", "", std::nullopt, false, "",
       Encoding_Choice::Auto},
      {"no fixed title", "CHK_TITLE =  0\r\nTITLE = 月次\r\nCHK_CSV = -1\r\n", "", std::nullopt, true, "",
       Encoding_Choice::Auto},
      {"/CSV and /T:", "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\n", "/F:SALES.CSV /CSV /T:WEEK /OPT",
       std::nullopt, true, "WEEK", Encoding_Choice::Auto},
      {"--encoding", "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = -1\r\n", "", Encoding_Choice::Euc_Jp, true, "",
       Encoding_Choice::Euc_Jp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write_Ini("MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + App_File("SALES.CSV") +
              "\r\n" + c.ini_tail + "IR =  0\r\n");
    window_.previews.clear();
    Program program{window_, dialogs_, port_, clock_};  // a run of its own, with or without the option
    if (c.option) program.Set_Encoding_Choice(*c.option);
    program.Start_Up(app_dir_, win_dir_, c.command_line);
    ASSERT_FALSE(Ended());
    program.cmd_preview_Click();
    ASSERT_EQ(window_.previews.size(), 1u);
    const Preview_Subject& s = window_.previews[0];
    EXPECT_EQ(s.path, App_File("SALES.CSV"));
    EXPECT_EQ(s.csv, c.csv);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.reading, c.reading);
  }
}

TEST_F(Preview_Button, AWorkbooksPickedSheetAndAConvertedText) {
  const std::string book = Join_Path(KORVEND_SHEET_FIXTURES, "book.xlsx");
  Start("");
  program_.cmd_mode_Click();
  dialogs_.file_answers.push_back(book);
  dialogs_.sheet_answers.push_back(1);
  program_.cmd_file_Click();
  ASSERT_EQ(dialogs_.sheet_requests.size(), 1u);
  const std::string picked = dialogs_.sheet_requests[0].names.at(1);
  program_.cmd_save_Click(0);
  program_.cmd_preview_Click();
  ASSERT_EQ(window_.previews.size(), 1u);
  EXPECT_EQ(window_.previews[0].path, book);
  EXPECT_EQ(window_.previews[0].sheet, picked);

  // After a text conversion the next send takes the converted text: so
  // does the preview, naming the text file, with no reading to pick.
  Convert_Text();
  program_.cmd_preview_Click();
  ASSERT_EQ(window_.previews.size(), 2u);
  const Preview_Subject& s = window_.previews[1];
  EXPECT_EQ(s.path, program_.Paths().send_path);
  EXPECT_EQ(s.shown_path, App_File("NOTES.TXT"));
  EXPECT_FALSE(s.csv);
  EXPECT_FALSE(s.pick_reading);
  // What it shows is the converted text itself.
  System_Clock clock;
  const Preview p = Make_Preview(s.path, s.csv, s.title, s.settings, clock, s.reading, s.sheet);
  ASSERT_EQ(p.table.rows.size(), 1u);
  EXPECT_EQ(p.table.rows[0].at(0), "abc");
}

TEST_F(Preview_Button, NoFileSaysSoAndABusyProgramIgnoresIt) {
  Start("");
  program_.cmd_preview_Click();  // no transfer file
  Write_Ini("MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + App_File("GONE.CSV") +
            "\r\nCHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = -1\r\nIR =  0\r\n");
  Start("");
  program_.cmd_preview_Click();  // one that is not there
  std::filesystem::create_directories(os::Fs_Path(App_File("DIR.CSV")));
  Write_Ini("MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + App_File("DIR.CSV") +
            "\r\nCHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = -1\r\nIR =  0\r\n");
  Start("");
  program_.cmd_preview_Click();  // a folder
  EXPECT_TRUE(window_.previews.empty());
  ASSERT_EQ(dialogs_.messages.size(), 3u);
  for (const std::string& m : dialogs_.messages) EXPECT_EQ(m, "■送信するファイル名を正しく指定して下さい");
  EXPECT_EQ(window_.screen, Screen::First) << "the preview leaves the screen as it is";

  // While the text conversion asks for its title, the button does nothing.
  Write(App_File("SALES.CSV"), kCsv);
  Write(App_File("NOTES.TXT"), "abc\r\n");
  dialogs_.file_answers.push_back(App_File("NOTES.TXT"));
  bool asked = false;
  dialogs_.input_answers.push_back("MEMO");
  window_.on_events = [&] {
    if (!asked && program_.Busy() != Activity::Idle) {
      asked = true;
      program_.cmd_preview_Click();
    }
  };
  program_.cmd_text_Click();
  window_.on_events = nullptr;
  EXPECT_TRUE(asked);
  EXPECT_TRUE(window_.previews.empty());
}

}  // namespace
}  // namespace korvend::test
