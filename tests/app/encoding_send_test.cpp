// Send mode and the first screen with sources in UTF-8 and UTF-16: what goes
// on the line is what the same file in Shift-JIS gives; replaced characters
// are told before anything is sent; the file line names the encoding; a file
// is read as --encoding says, else as the preview remembered for it.
#include <gtest/gtest.h>

#include "app/readings.h"
#include "app/send_fixture.h"

namespace korvend::test {
namespace {

// A u8 literal consists of char8_t and cannot initialise a std::string directly. The cast passes
// its bytes on unchanged, with the length taken from the view.
std::string Bytes(std::u8string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

// Starts with the byte order mark FF FE and then puts the low byte of each unit first: 品 is U+54C1
// and becomes C1 54. A character outside the first plane goes through as its two surrogate units.
std::string Utf16_Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

using Encoding_Send = Send_Test;

TEST_F(Encoding_Send, SendModeSendsTheShiftJisBytes) {
  // sjis and other hold the same text in two encodings. Line ends may differ too: the first case
  // has CR LF in one and LF alone in the other, and must still send the same.
  struct Case {
    const char* name;
    std::string command;  // without the file
    std::string sjis, other;
  };
  const std::string viewer = "\"F\",\"1\",\" \",\"果物               2024/10/15 09:30\",\"1\",\"1\"\r\n"
                             "\"W\",\"6\"\r\n\"A\",\"l\"\r\n\"D\",\"りんご\"\r\n";
  const Case cases[] = {
      {"LibreOffice CSV", " /CSV /T:FRUIT /OP15", "品名,数量\r\nりんご,３\r\n", Bytes(u8"品名,数量\nりんご,３\n")},
      {"Excel CSV UTF-8", " /CSV /T:FRUIT /OPT", "品名,数量\r\nりんご,３\r\n",
       "\xEF\xBB\xBF" + Bytes(u8"品名,数量\r\nりんご,３\r\n")},
      {"UTF-16 CSV", " /CSV /T:FRUIT /OP15", "品名,数量\r\nりんご,３\r\n", Utf16_Le(u"品名,数量\r\nりんご,３\r\n")},
      {"UTF-8 viewer data", " /OP15", viewer,
       Bytes(u8"\"F\",\"1\",\" \",\"果物               2024/10/15 09:30\",\"1\",\"1\"\r\n"
             u8"\"W\",\"6\"\r\n\"A\",\"l\"\r\n\"D\",\"りんご\"\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entry 0 is what the Shift-JIS file gave and entry 1 what the other encoding gave.
    std::string sent[2];
    for (int i = 0; i < 2; ++i) {
      // Each pass needs a new start: the check below expects exactly one end code, and a leftover
      // from the first pass would make it two.
      Fresh();
      Write(App_File("FRUIT.DAT"), i == 0 ? c.sjis : c.other);
      Start("/F:FRUIT.DAT" + c.command);
      Send();
      EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
      EXPECT_TRUE(dialogs().messages.empty());
      // Only /OPT sends by light; the /OP15 cases are read back from the cable.
      sent[i] = c.command.find("/OPT") != std::string::npos ? Optical() : Cable();
    }
    // Two empty results would be equal as well, so the reference must first be seen to hold the
    // data.
    EXPECT_NE(sent[0].find("りんご"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[1], sent[0]);
  }
}

// Send mode asks about the replaced characters, OK or Cancel, before
// anything goes on the line: Cancel sends nothing and keeps the program on
// its first screen; OK (at the next press) sends.
TEST_F(Encoding_Send, ReplacedCharactersAreAskedAboutBeforeTheTransfer) {
  const std::string notice =
      "■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 2 行目の文字 U+1F351 です\n"
      "送る表では 2 行目の 2 列目です";
  Write(App_File("FRUIT.CSV"), Bytes(u8"品名,記号\n桃,\U0001F351\n"));
  Start("/F:FRUIT.CSV /CSV /T:FRUIT /OP15");
  std::size_t written_at_notice = 1;
  dialogs().on_confirm = [&](const std::string&) { written_at_notice = port().Written().size(); };
  dialogs().confirm_answers = {false};
  Send();
  EXPECT_EQ(dialogs().confirms, std::vector<std::string>{notice});
  EXPECT_TRUE(dialogs().messages.empty());
  EXPECT_EQ(written_at_notice, 0u) << "asked before anything is sent";
  EXPECT_TRUE(port().openings.empty()) << "Cancel: the port is not even opened";
  EXPECT_TRUE(port().Written().empty());
  EXPECT_TRUE(window().end_codes.empty());
  EXPECT_EQ(window().screen, Screen::First);

  dialogs().confirm_answers = {true};
  Send();
  EXPECT_EQ(dialogs().confirms, (std::vector<std::string>{notice, notice}));
  EXPECT_NE(Cable().find("\"D\",\"桃\",\"〓\""), std::string::npos);
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
}

// The same for viewer data read as UTF-8: asked again at each press until OK.
TEST_F(Encoding_Send, AViewerDataNoticeIsAskedAboutAtEachPress) {
  Write(App_File("FRUIT.QVX"),
        Bytes(u8"\"F\",\"1\",\" \",\"果物               2024/10/15 09:30\",\"1\",\"1\"\r\n"
              u8"\"W\",\"6\"\r\n\"A\",\"l\"\r\n\"D\",\"\u00E9\"\r\n"));
  Start("/F:FRUIT.QVX /OP15");
  dialogs().confirm_answers = {false};
  Send();
  ASSERT_EQ(dialogs().confirms.size(), 1u);
  EXPECT_NE(dialogs().confirms[0].find("U+00E9"), std::string::npos);
  EXPECT_TRUE(port().Written().empty());
  dialogs().confirm_answers = {true};
  Send();
  EXPECT_EQ(dialogs().confirms.size(), 2u);
  EXPECT_NE(Cable().find("\"D\",\"〓\""), std::string::npos);
}

TEST_F(Encoding_Send, TheChoiceOfTheCommandLine) {
  // CA A4 alone is kept as Shift-JIS (ﾊ､) unless UTF-8 is asked for.
  for (Encoding_Choice choice : {Encoding_Choice::Auto, Encoding_Choice::Utf8}) {
    Fresh();
    Write(App_File("A.CSV"), "\xCA\xA4\r\n");
    program().Set_Encoding_Choice(choice);
    Start("/F:A.CSV /CSV /T:T /OP15");
    dialogs().confirm_answers = {true};  // the replaced byte, asked about in send mode
    Send();
    const bool utf8 = choice == Encoding_Choice::Utf8;
    EXPECT_NE(Cable().find(utf8 ? "\"D\",\"〓\"" : "\"D\",\"ﾊ､\""), std::string::npos)
        << Cable();
    EXPECT_EQ(dialogs().confirms.size(), utf8 ? 1u : 0u);
  }
}

TEST_F(Encoding_Send, TheFileLineNamesTheEncoding) {
  struct Case {
    std::string bytes;
    const char* mark;
  };
  const Case cases[] = {
      {"品名,数量\r\n", ""},
      {Bytes(u8"品名,数量\n"), "（UTF-8 → シフトJIS）"},
      {"\xEF\xBB\xBF" "a,b\r\n", "（UTF-8 → シフトJIS）"},
      {Utf16_Le(u"a,b\r\n"), "（UTF-16LE → シフトJIS）"},
      {"\xFE\xFF", "（UTF-16BE → シフトJIS）"},
      {std::string("a\0,\0b\0\r\0\n\0", 10), "（UTF-16LE → シフトJIS）"},  // no mark
      {"\xC9\xCA\xCC\xBE,\xA4\xEA\xA4\xF3\xA4\xB4\r\n", "（EUC-JP → シフトJIS）"},  // 品名,りんご
  };
  for (const Case& c : cases) {
    Fresh();
    const std::string file = App_File("FRUIT.CSV");
    Write(file, c.bytes);
    Start("/F:FRUIT.CSV /CSV");
    EXPECT_EQ(window().captions[Control::lbl_env1_3], std::string("送信ファイル名：") + c.mark + file);
  }
}

// Greek letters in UTF-8 (CE B1 ...) are half-width kana in Shift-JIS
// (ﾎｱ ...); with a byte after them that UTF-8 has not (B1, "ｱ") the
// judgement keeps them Shift-JIS.
const std::string kGreek_Csv = Bytes(u8"αβ,γ\n") + "\xB1\n";
const std::string kGreek_As_Kana = "\"D\",\"ﾎｱﾎｲ\",\"ﾎｳ\"";
const std::string kGreek_As_Greek = "\"D\",\"αβ\",\"γ\"";

using Remembered_Reading = Send_Test;

TEST_F(Remembered_Reading, TheOptionBeforeThePickBeforeTheJudgement) {
  struct Case {
    const char* name;
    std::optional<Encoding_Choice> option;
    std::optional<Encoding_Choice> picked;  // for the file
    bool picked_for_another = false;
    bool utf8;  // the file is read as UTF-8
  };
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, false, false},
      {"the pick", std::nullopt, Encoding_Choice::Utf8, false, true},
      {"a pick for another file", std::nullopt, Encoding_Choice::Utf8, true, false},
      {"the option", Encoding_Choice::Utf8, std::nullopt, false, true},
      {"the option before the pick", Encoding_Choice::Shift_Jis, Encoding_Choice::Utf8, false, false},
      {"auto given before the pick", Encoding_Choice::Auto, Encoding_Choice::Utf8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string file = App_File("A.CSV");
    Write(file, kGreek_Csv);
    if (c.picked) {
      Readings r;
      r.Set(c.picked_for_another ? App_File("B.CSV") : file, *c.picked);
      ASSERT_TRUE(Save_Readings(win_dir_, r));
    }
    if (c.option) program().Set_Encoding_Choice(*c.option);
    Start("/F:A.CSV /CSV /T:T /OP15");
    EXPECT_EQ(window().captions[Control::lbl_env1_3],
              std::string("送信ファイル名：") + (c.utf8 ? "（UTF-8 → シフトJIS）" : "") + file);
    dialogs().confirm_answers = {true};  // the broken byte B1 read as UTF-8, asked about in send mode
    Send();
    EXPECT_NE(Cable().find(c.utf8 ? kGreek_As_Greek : kGreek_As_Kana), std::string::npos) << Cable();
    EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
  }
}

TEST_F(Remembered_Reading, ThePickIsLookedUpAtEachUse) {
  // Viewer data in UTF-8, kept in the settings; the preview picks its
  // reading while the program runs.
  const std::string file = App_File("GREEK.QVX");
  const std::string viewer = Bytes(u8"\"F\",\"1\",\" \",\"GREEK              2024/10/15 09:30\",\"1\",\"1\"\r\n"
                                   u8"\"W\",\"4\"\r\n\"A\",\"l\"\r\n\"D\",\"αβ\"\r\n") +
                             "\xB1\r\n";  // no UTF-8: the judgement keeps it Shift-JIS
  Write(file, viewer);
  Start_With_File(file, 1);
  EXPECT_EQ(window().captions[Control::lbl_env1_3], "送信ファイル名：（固定）" + file);

  // A failed send keeps the copy read as Shift-JIS (byte for byte).
  zaurus().on_request = [](int, int) { return Fake_Zaurus::Answer{Reply(kCAN)}; };
  Send();
  ASSERT_TRUE(program().Send_File_Ready());
  EXPECT_EQ(Read(Send_Path()), viewer);

  Readings r;
  r.Set(file, Encoding_Choice::Utf8);
  ASSERT_TRUE(Save_Readings(win_dir_, r));
  // The next send reads the file anew, as UTF-8: the kept copy is not it.
  zaurus().on_request = nullptr;
  Send();
  EXPECT_NE(Optical().find("\"D\",\"αβ\""), std::string::npos) << Optical();
  // The file line, shown again (the settings screen left by Cancel), names it.
  program().cmd_mode_Click();
  program().cmd_save_Click(1);
  EXPECT_EQ(window().captions[Control::lbl_env1_3], "送信ファイル名：（固定）（UTF-8 → シフトJIS）" + file);
}

TEST_F(Remembered_Reading, TheTextConversionReadsThePickedFileAsPicked) {
  const std::string text = App_File("NOTES.TXT");
  Write(text, Bytes(u8"αβγ\r\n"));
  Readings r;
  r.Set(text, Encoding_Choice::Utf8);
  ASSERT_TRUE(Save_Readings(win_dir_, r));
  Start("");
  dialogs().file_answers.push_back(text);
  dialogs().input_answers.push_back("MEMO");
  program().cmd_text_Click();
  ASSERT_TRUE(program().Text_Converted());
  EXPECT_EQ(window().captions[Control::lbl_env1_3], "転送テキストデータファイル名：（UTF-8 → シフトJIS）" + text);
  EXPECT_NE(Read(Send_Path()).find("\"D\",\"αβγ\""), std::string::npos) << Read(Send_Path());
}

}  // namespace
}  // namespace korvend::test
