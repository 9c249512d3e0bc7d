// Directory and file names that CP932 cannot hold (é, ß, an emoji) and a name
// of raw CP932 bytes that is not UTF-8: start-up, the "/F:" lookup, both
// conversions, the file dialog, KORVEND.INI and the transfer, with the
// program and settings directories themselves so named.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/send_fixture.h"
#include "base/platform.h"

namespace korvend::test {
namespace {

// A UTF-8 text, as the system spells names (this file's literals are CP932).
std::string U8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

const std::string kRaw_Cp932 = "\x94\x84\x8F\xE3";  // 売上 in CP932, copied from an old Windows disk

struct Odd_Name {
  const char* label;
  std::string name;
  bool cp932_can_write;  // KORVEND.INI can hold a path through it
};

const Odd_Name kNames[] = {
    {"e_acute", U8(u8"josé"), false},
    {"sharp_s", U8(u8"straße"), false},
    {"emoji", U8(u8"\U0001F600"), false},
    {"raw_cp932", kRaw_Cp932, true},
};

constexpr const char* kCsv = "a,b\r\n1,2\r\n";

class Odd_Names : public Send_Test {
 protected:
  // The program and settings directories inside a directory named `name`.
  void Use_Dirs(const std::string& name) {
    const std::string home = Join_Path(os::Path_Of(root_), name);
    app_dir_ = Join_Path(home, "app");
    win_dir_ = Join_Path(home, "win");
    std::filesystem::create_directories(os::Fs_Path(app_dir_));
    std::filesystem::create_directories(os::Fs_Path(win_dir_));
  }
  std::string Ini() const { return Join_Path(win_dir_, "KORVEND.INI"); }
};

TEST_F(Odd_Names, FirstStartInSuchDirectories) {
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.label);
    Fresh();
    Use_Dirs(n.name);
    Write(App_File("KORVEND.STS"), "old");
    program().Start_Up(app_dir_, win_dir_, "");
    EXPECT_TRUE(dialogs().messages.empty()) << dialogs().messages.at(0);
    EXPECT_EQ(Read(Ini()).substr(0, 11), "MODE =  0\r\n");
    EXPECT_FALSE(File_Exists(App_File("KORVEND.STS")));
    EXPECT_EQ(program().Paths().send_path, App_File("KORVEND.DOW"));
    EXPECT_FALSE(Ended());
  }
}

TEST_F(Odd_Names, SendModeFindsConvertsAndSendsTheFile) {
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.label);
    Fresh();
    Use_Dirs(n.name);
    const std::string file = n.name + ".csv";
    Write(App_File(file), kCsv);
    // The command line as the system gives it; the name in lower case.
    Start("/f:" + file + " /csv /t:x /opt");
    // Where names ignore letter case the name stays as the upper-cased line
    // gives it; elsewhere it is spelled as on disk.
    const std::string named = os::Names_Ignore_Case() ? App_File(Upper_Ascii_Name(file)) : App_File(file);
    EXPECT_EQ(program().Cfg().cfg_file, named);
    EXPECT_EQ(window().captions[Control::lbl_env1_3], "送信ファイル名：" + named);
    Send();
    EXPECT_TRUE(dialogs().messages.empty()) << dialogs().messages.at(0);
    EXPECT_EQ(Optical().substr(0, 14), "\"F\",\"1\",\" \",\"X");
    EXPECT_NE(Optical().find("\"D\",\"1\",\"2\"\r\n"), std::string::npos);
    EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
    EXPECT_FALSE(File_Exists(Send_Path()));
    EXPECT_TRUE(File_Exists(App_File(file)));
  }
}

TEST_F(Odd_Names, TextConversionOfSuchAFile) {
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.label);
    Fresh();
    Use_Dirs(n.name);
    Start("", "MODE = 1\r\n");
    const std::string source = App_File(n.name + ".txt");
    Write(source, "abc\r\n");
    dialogs().file_answers.push_back(source);
    dialogs().input_answers.push_back("MEMO");
    program().cmd_text_Click();
    EXPECT_TRUE(dialogs().messages.empty()) << dialogs().messages.at(0);
    EXPECT_TRUE(program().Text_Converted());
    EXPECT_EQ(window().captions[Control::lbl_env1_3], "転送テキストデータファイル名：" + source);
    EXPECT_NE(Read(Send_Path()).find("\"D\",\"abc\"\r\n"), std::string::npos);
    EXPECT_FALSE(File_Exists(App_File("KORVEND.$$$")));
    EXPECT_FALSE(File_Exists(App_File("korvend.tmp")));
    Send();
    EXPECT_NE(Optical().find("\"D\",\"abc\"\r\n"), std::string::npos);
  }
}

// The transfer file is chosen in the dialog: a name that KORVEND.INI cannot
// hold is refused and the earlier choice stays; any other is saved, read back
// at the next start and sent.
TEST_F(Odd_Names, TransferFileFromTheDialogThroughTheSettingsFile) {
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.label);
    Fresh();
    const std::string earlier = App_File("OLD.QVX");
    const std::string dir = Join_Path(os::Path_Of(root_), n.name);
    std::filesystem::create_directories(os::Fs_Path(dir));
    const std::string chosen = Join_Path(dir, "DATA.QVX");
    Write(chosen, kViewer_Data);
    Start("", "MODE = 1\r\n");
    Write(App_File("NOTES.TXT"), "abc\r\n");  // a text conversion first: what the next send takes
    dialogs().file_answers.push_back(App_File("NOTES.TXT"));
    dialogs().input_answers.push_back("MEMO");
    program().cmd_text_Click();
    ASSERT_TRUE(program().Text_Converted());
    program().cmd_mode_Click();
    window().Set_Text(Control::txt_File, earlier);
    dialogs().file_answers.push_back(chosen);
    program().cmd_file_Click();
    window().Set_Checked(Control::chk_file, true);

    if (!n.cp932_can_write) {
      ASSERT_EQ(dialogs().messages.size(), 1u);
      EXPECT_EQ(dialogs().messages[0].rfind("■このファイルは転送ファイルに指定できません\n", 0), 0u)
          << dialogs().messages[0];
      EXPECT_NE(dialogs().messages[0].find("?"), std::string::npos);  // the name, as CP932 can show it
      EXPECT_EQ(window().Text(Control::txt_File), earlier);
      EXPECT_TRUE(program().Text_Converted());  // as after a cancelled dialog

      // Typed into the box instead: Save refuses it the same way.
      window().Set_Text(Control::txt_File, chosen);
      program().cmd_save_Click(0);
      EXPECT_EQ(dialogs().messages.size(), 2u);
      EXPECT_EQ(window().screen, Screen::Env);
      EXPECT_EQ(window().focus, Control::txt_File);
      EXPECT_EQ(Read(Ini()).find(n.name), std::string::npos);
      continue;
    }

    EXPECT_TRUE(dialogs().messages.empty()) << dialogs().messages.at(0);
    EXPECT_EQ(window().Text(Control::txt_File), chosen);
    EXPECT_FALSE(program().Text_Converted());
    program().cmd_save_Click(0);
    EXPECT_NE(Read(Ini()).find("\r\nFILE = " + *os::Path_To_Cp932(chosen) + "\r\n"), std::string::npos);

    // The next run reads the name back as it is on disk, and sends the file.
    rig_ = std::make_unique<Rig>(clock_);
    program().Start_Up(app_dir_, win_dir_, "");
    EXPECT_EQ(program().Cfg().cfg_file, chosen);
    Send();
    EXPECT_TRUE(dialogs().messages.empty()) << dialogs().messages.at(0);
    EXPECT_EQ(Optical(), kViewer_Data + kEnd_Mark);
  }
}

}  // namespace
}  // namespace korvend::test
