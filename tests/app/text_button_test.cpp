// The text conversion button: the dialog, the send button's state, the
// transfer-file line, del-cr, the title prompt and its refusal, failures, and
// the send that follows.
#include <gtest/gtest.h>

#include "app/send_fixture.h"
#include "convert/text_conv.h"

namespace korvend::test {
namespace {

// Followed by the picked file's path, this is the file line while the next send would take the
// converted text. Other captions on lbl_env1_3 mean the transfer file is back in force.
constexpr const char* kText_Line = "転送テキストデータファイル名：";
// Expected both when the title is left empty and when the window is closed during the conversion.
constexpr const char* kRefused = "■テキストデータの変換を中止しました";

// The viewer data of a text conversion under the title MEMO at the fake
// clock's time, with these D records.
std::string Text_Result(const std::vector<std::string>& rows) {
  // The F record carries the number of D records, so rows must be the lines after cutting at
  // kText_Width, not the lines of the source text. Rows go in as they are, without any quoting.
  std::string out = "\"F\",\"1\",\" \",\"MEMO               1970/01/01 00:00\",\"1\",\"" +
                    std::to_string(rows.size()) + "\"\r\n\"W\",\"" + std::to_string(kText_Width) + "\"\r\n";
  for (const auto& r : rows) out += "\"A\",\"l\"\r\n\"D\",\"" + r + "\"\r\n";
  return out;
}

class Text_Button : public Send_Test {
 protected:
  // Picks `name` (written with `text`) in the dialog and answers the title.
  void Convert(const std::string& name, const std::string& text, const std::string& title = "MEMO") {
    // The file and both answers have to be in place before the click, because the click runs the
    // dialog, the title prompt and the conversion to their end before it returns.
    Write(App_File(name), text);
    dialogs().file_answers.push_back(App_File(name));
    // Answers are taken in order: one that a test queues before calling Convert meets the first
    // prompt, and this one the next. An empty title counts as a refusal.
    dialogs().input_answers.push_back(title);
    program().cmd_text_Click();
  }
};

TEST_F(Text_Button, ConvertsThePickedFileAndTheNextSendTransfersItUnchanged) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  // The title setting differs from the typed title only in case, so the proposed text and the one
  // that ends up in the record can be told apart.
  Start_With_File(App_File("DATA.QVX"), 1, false, "Memo");
  bool during = false;
  // Runs from inside the conversion, the only time the button is seen disabled. The flag limits
  // the checks to the first run and later proves that the events ran at all.
  window().on_events = [&] {
    if (during) return;
    during = true;
    EXPECT_TRUE(window().disabled[Control::cmd_trans_1]);
    EXPECT_TRUE(program().Text_Converted());
    EXPECT_EQ(window().captions[Control::lbl_env1_3], kText_Line + App_File("NOTES.TXT"));
  };
  // Three source lines become four rows: "abc", a single space for the empty line, kText_Width
  // times x, and the remaining "xxxx".
  Convert("NOTES.TXT", "abc\r\n\r\n" + std::string(kText_Width + 4, 'x') + "\r\n");
  window().on_events = nullptr;

  EXPECT_TRUE(during);
  ASSERT_EQ(dialogs().file_requests.size(), 1u);
  EXPECT_EQ(dialogs().file_requests[0].title, "ファイルの指定");
  EXPECT_EQ(dialogs().file_requests[0].filter, "Text File (*.txt;*.log)|*.txt;*.log|All Files (*.*)|*.*|");
  ASSERT_EQ(dialogs().input_requests.size(), 1u);
  EXPECT_EQ(dialogs().input_requests[0].prompt, "■タイトルを入力して下さい（全角９文字以内）");
  EXPECT_EQ(dialogs().input_requests[0].caption, "ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力");
  EXPECT_EQ(dialogs().input_requests[0].proposed, "Memo");  // the TITLE setting
  EXPECT_TRUE(dialogs().messages.empty());

  const std::string converted = Text_Result({"abc", " ", std::string(kText_Width, 'x'), "xxxx"});
  EXPECT_EQ(Read(Send_Path()), converted);
  EXPECT_TRUE(program().Text_Converted());
  EXPECT_FALSE(window().disabled[Control::cmd_trans_1]);
  EXPECT_EQ(window().focus, Control::cmd_trans_1);
  EXPECT_EQ(window().captions[Control::lbl_env1_3], kText_Line + App_File("NOTES.TXT"));
  EXPECT_FALSE(window().Visible(Control::p_text));

  // The send takes send_path as it is: no check, no preparation.
  Send();
  EXPECT_EQ(Optical(), converted + kEnd_Mark);
  EXPECT_TRUE(dialogs().messages.empty());
  // A successful send uses up the converted file, and the text state ends with it. A failed one
  // keeps both.
  EXPECT_FALSE(File_Exists(Send_Path()));
  EXPECT_FALSE(program().Text_Converted());
  EXPECT_EQ(window().captions[Control::lbl_env1_3], "送信ファイル名：（固定）" + App_File("DATA.QVX"));

  // And the send after that takes the transfer file again.
  zaurus().received.clear();
  // Cleared so that Optical() shows the second send alone.
  Send();
  EXPECT_EQ(Optical(), kViewer_Data + kEnd_Mark);
}

// The text's title prompt refuses what the record's title field cannot hold
// and asks again, proposing what is kept.
TEST_F(Text_Button, ATitleWithALineBreakIsAskedAgain) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  // Queued ahead of the title that Convert adds, so the first prompt gets this one and the second
  // gets MEMO.
  dialogs().input_answers.push_back("MEMO\r\n\"x\"");
  Convert("NOTES.TXT", "abc\r\n");
  ASSERT_EQ(dialogs().input_requests.size(), 2u);
  EXPECT_EQ(dialogs().input_requests[1].proposed, "MEMO");
  EXPECT_EQ(dialogs().messages,
            std::vector<std::string>{"■タイトルに改行と \" は使えません\nタイトルを入力し直して下さい"});
  EXPECT_EQ(Read(Send_Path()), Text_Result({"abc"}));
}

TEST_F(Text_Button, DelCrJoinsWrappedLinesOnlyWhenTicked) {
  const std::string wrapped(kJoin_Limit + 10, 'w');  // long enough to be joined to the next line
  const std::size_t width = kText_Width;
  // If wrapped filled whole rows, "abcd" would start a row of its own either way. With a width of
  // 10, 20 characters give the same three rows joined or not, but 25 end in "wwwwwabcd" when
  // joined and in "wwwww", "abcd" when not.
  ASSERT_NE(wrapped.size() % width, 0u) << "the fixture: joined or not, the rows must differ";
  // The rows of single-byte lines, each cut at the text width.
  const auto cut = [width](const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    for (const std::string& line : lines)
      for (std::size_t at = 0; at < line.size(); at += width) rows.push_back(line.substr(at, width));
    return rows;
  };
  for (const bool del_cr : {true, false}) {
    SCOPED_TRACE(del_cr);
    Fresh();
    Start("");
    window().Set_Checked(Control::chk_delcr, del_cr);
    Convert("NOTES.TXT", wrapped + "\r\nabcd\r\n");
    const std::vector<std::string> rows = del_cr ? cut({wrapped + "abcd"}) : cut({wrapped, "abcd"});
    EXPECT_EQ(Read(Send_Path()), Text_Result(rows));
  }
}

TEST_F(Text_Button, AnEndWithoutResultRestoresTheFirstScreen) {
  // An empty message stands for the one that names the file, which the loop builds from the path.
  const struct {
    const char* name;
    std::string text;
    std::string title;
    std::string message;
  } cases[] = {
      {"title_refused", "abc\r\n", "", kRefused},
      {"empty_file", "", "MEMO", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Write(App_File("DATA.QVX"), kViewer_Data);
    // A marker left from before: a conversion that ends without a result must neither overwrite
    // nor delete it.
    Write(Send_Path(), "earlier");
    Start_With_File(App_File("DATA.QVX"), 1, true, "T");
    Convert("NOTES.TXT", c.text, c.title);
    const std::string message =
        c.message.empty() ? "■このファイル(" + App_File("NOTES.TXT") + ")にはデータが記録されていません"
                          : c.message;
    EXPECT_EQ(dialogs().messages, std::vector<std::string>{message});
    EXPECT_FALSE(program().Text_Converted());
    EXPECT_FALSE(window().disabled[Control::cmd_trans_1]);
    EXPECT_EQ(window().captions[Control::lbl_env1_3],
              "送信ファイル名：（ＣＳＶ）（固定）" + App_File("DATA.QVX"));
    EXPECT_EQ(Read(Send_Path()), "earlier");
    EXPECT_FALSE(window().Visible(Control::p_text));
  }
}

TEST_F(Text_Button, ARefusedTitleLeavesTheNextSendToTheTransferFile) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  Convert("NOTES.TXT", "abc\r\n", "");
  Send();
  EXPECT_EQ(Optical(), kViewer_Data + kEnd_Mark);
}

TEST_F(Text_Button, ACancelledDialogChangesNothingElse) {
  Start("");
  Convert("OLD.TXT", "abc\r\n");  // an earlier conversion
  ASSERT_EQ(window().captions[Control::lbl_env1_3], kText_Line + App_File("OLD.TXT"));
  // Cleared so that the counts below belong to the second click alone.
  dialogs().file_requests.clear();
  dialogs().input_requests.clear();
  // No file answer is queued, which the scripted dialog reports as a cancel. The earlier
  // conversion is given up all the same.
  program().cmd_text_Click();
  EXPECT_EQ(dialogs().file_requests.size(), 1u);
  EXPECT_TRUE(dialogs().input_requests.empty());
  EXPECT_FALSE(program().Text_Converted()) << "a new conversion was begun";
  // ... and the line says again what the next send takes.
  EXPECT_EQ(window().captions[Control::lbl_env1_3], "送信ファイル名：");
  EXPECT_FALSE(window().disabled[Control::cmd_trans_1]);
  EXPECT_TRUE(dialogs().messages.empty());
}

TEST_F(Text_Button, LeavingTheSettingsScreenKeepsNamingTheText) {
  Write(App_File("DATA.QVX"), kViewer_Data);
  Start_With_File(App_File("DATA.QVX"), 1);
  Convert("NOTES.TXT", "abc\r\n");
  // Read now, since the send at the end removes the file.
  const std::string converted = Read(Send_Path());
  // There is no Fresh() between the rounds: saving starts from the state that cancelling left
  // behind.
  for (int button : {1, 0}) {  // ｷｬﾝｾﾙ, then 設定保存
    SCOPED_TRACE(button);
    program().cmd_mode_Click();
    program().cmd_save_Click(button);
    ASSERT_EQ(window().screen, Screen::First);
    EXPECT_TRUE(program().Text_Converted());
    EXPECT_EQ(window().captions[Control::lbl_env1_3], kText_Line + App_File("NOTES.TXT"));
  }
  EXPECT_TRUE(dialogs().messages.empty());
  // ... and the send takes the text that the line names.
  Send();
  EXPECT_EQ(Optical(), converted + kEnd_Mark);
}

TEST_F(Text_Button, PickingATransferFileEndsTheText) {
  // One record pair longer than DATA.QVX, so the bytes received tell which file was sent.
  const std::string other = kViewer_Data + "\"A\",\"l\"\r\n\"D\",\"zzzz\"\r\n";
  const struct {
    int button;                 // leaving the settings screen by 設定保存 (0) or ｷｬﾝｾﾙ (1)
    const char* transfer_file;  // then in force and sent
  } cases[] = {{0, "OTHER.QVX"}, {1, "DATA.QVX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Fresh();
    Write(App_File("DATA.QVX"), kViewer_Data);
    Write(App_File("OTHER.QVX"), other);
    Start_With_File(App_File("DATA.QVX"), 1);
    Convert("NOTES.TXT", "abc\r\n");
    program().cmd_mode_Click();
    dialogs().file_answers.push_back(App_File("OTHER.QVX"));
    program().cmd_file_Click();
    // The text ends at the pick itself, before the settings screen is left. Cancelling therefore
    // brings back DATA.QVX, but not the text.
    EXPECT_FALSE(program().Text_Converted());
    program().cmd_save_Click(c.button);
    ASSERT_EQ(window().screen, Screen::First);
    EXPECT_EQ(window().captions[Control::lbl_env1_3], "送信ファイル名：（固定）" + App_File(c.transfer_file));
    Send();
    EXPECT_EQ(Optical(), Read(App_File(c.transfer_file)) + kEnd_Mark);
  }
}

TEST_F(Text_Button, AFailedSendOfTheTextSendsItAgain) {
  Start("", "MODE = 1\r\n");
  Convert("NOTES.TXT", "abc\r\n");
  const std::string converted = Read(Send_Path());
  // Every request is answered with CAN, so the send fails with 0 bytes of the text transferred.
  zaurus().on_request = [](int, int) { return Fake_Zaurus::Answer{Reply(kCAN)}; };
  Send();
  EXPECT_EQ(dialogs().messages.back(), Msg_Not_Sent(0, static_cast<std::int64_t>(converted.size())));
  EXPECT_TRUE(program().Text_Converted());
  EXPECT_EQ(Read(Send_Path()), converted);
  zaurus().on_request = nullptr;
  dialogs().messages.clear();
  Send();
  EXPECT_EQ(Optical(), converted + kEnd_Mark);
  EXPECT_TRUE(dialogs().messages.empty());
}

TEST_F(Text_Button, ClicksAndCloseDuringTheConversion) {
  Start("", "MODE = 1\r\n");
  int events = 0;
  // Calls back into the program while it is converting. Only the first run acts, so the clicks and
  // the close happen once.
  window().on_events = [&] {
    if (events++ > 0) return;
    EXPECT_EQ(program().Busy(), Activity::Converting);
    program().cmd_text_Click();
    program().cmd_trans_Click(1);
    program().cmd_mode_Click();
    // The close is refused for the moment but remembered: the conversion stops without asking for
    // a title, reports kRefused, and the window then ends with exactly one exit code.
    EXPECT_FALSE(program().Form_Close());
  };
  Convert("NOTES.TXT", "abc\r\ndef\r\n");
  EXPECT_GT(events, 0);
  EXPECT_EQ(dialogs().file_requests.size(), 1u);
  EXPECT_TRUE(dialogs().input_requests.empty()) << "no title is asked after the close";
  EXPECT_EQ(dialogs().messages, std::vector<std::string>{kRefused});
  EXPECT_TRUE(port().openings.empty());
  EXPECT_EQ(window().screen, Screen::First);
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
}

}  // namespace
}  // namespace korvend::test
