// Workbooks on the window: which sheet is asked for, when, and what the
// first screen's file line shows; on LibreOffice's and openpyxl's fixtures
// (tests/fixtures/sheets): book.xlsx and book.ods with the visible sheets
// 売上 and Third and the hidden 隠し, details.xlsx with one sheet.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/messages.h"
#include "app/send_fixture.h"

namespace korvend::test {
namespace {

std::string U8(std::u8string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

const std::string kSales = U8(u8"売上");
const std::string kThird = "Third";
// A cell of each sheet, as it is sent.
constexpr const char* kSales_Cell = "りんご";
constexpr const char* kThird_Cell = "二番目の行と列";

class Workbook_Window : public Send_Test {
 protected:
  // The fixture copied into the program directory under its own name.
  std::string Book(const std::string& name) {
    const std::string path = App_File(name);
    std::filesystem::copy_file(std::string(KORVEND_SHEET_FIXTURES) + "/" + name, path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  // Interactive, the workbook fixed in the settings with a fixed title: the
  // sheet chooser is the only question a send may ask.
  void Start_With_Book(const std::string& path) { Start_With_File(path, 1, false, "BOOK"); }
  std::string File_Line() { return window().captions[Control::lbl_env1_3]; }
  std::string Head() { return "送信ファイル名：（固定）"; }
};

TEST_F(Workbook_Window, SeveralVisibleSheetsAskAtTheFirstSendAndTheChoiceIsKept) {
  for (const char* name : {"book.xlsx", "book.ods"}) {
    SCOPED_TRACE(name);
    Fresh();
    const std::string book = Book(name);
    Start_With_Book(book);
    EXPECT_TRUE(dialogs().sheet_requests.empty()) << "nothing is asked before a send";
    EXPECT_EQ(File_Line(), Head() + book + "［売上］") << "the first visible sheet, as a send would take";

    dialogs().sheet_answers.push_back(1);
    Send();
    ASSERT_EQ(dialogs().sheet_requests.size(), 1u);
    const auto& asked = dialogs().sheet_requests[0];
    EXPECT_EQ(asked.caption, "シートの選択");
    EXPECT_EQ(asked.prompt, "送信するシートを選んで下さい");
    EXPECT_EQ(asked.names, (std::vector<std::string>{kSales, kThird})) << "the hidden sheet is not offered";
    EXPECT_EQ(asked.preselected, 0u);
    EXPECT_TRUE(dialogs().messages.empty());
    EXPECT_NE(Optical().find(kThird_Cell), std::string::npos);
    EXPECT_EQ(Optical().find(kSales_Cell), std::string::npos);
    EXPECT_EQ(File_Line(), Head() + book + "［Third］");
    EXPECT_EQ(program().Sheet_For(book), kThird);

    // The next send takes the same sheet without asking.
    zaurus().received.clear();
    Send();
    EXPECT_EQ(dialogs().sheet_requests.size(), 1u);
    EXPECT_NE(Optical().find(kThird_Cell), std::string::npos);
  }
}

TEST_F(Workbook_Window, CancellingTheChoiceCancelsTheSendSilently) {
  const std::string book = Book("book.xlsx");
  Start_With_Book(book);
  Send();  // no answer: the user cancels
  ASSERT_EQ(dialogs().sheet_requests.size(), 1u);
  EXPECT_TRUE(dialogs().messages.empty());
  EXPECT_TRUE(dialogs().input_requests.empty());
  EXPECT_TRUE(port().Written().empty()) << "nothing sent";
  EXPECT_FALSE(File_Exists(Send_Path()));
  EXPECT_EQ(window().screen, Screen::First);
  EXPECT_EQ(program().Sheet_For(book), std::nullopt);
  EXPECT_EQ(File_Line(), Head() + book + "［売上］");

  // Asked again at the next send, the earlier answer's sheet preselected.
  dialogs().sheet_answers.push_back(0);
  Send();
  ASSERT_EQ(dialogs().sheet_requests.size(), 2u);
  EXPECT_NE(Optical().find(kSales_Cell), std::string::npos);
}

TEST_F(Workbook_Window, OneVisibleSheetOrSheetOnTheCommandLineAsksNothing) {
  struct Case {
    const char* name;
    const char* file;
    std::optional<std::string> sheet;  // --sheet
    const char* command;               // "": interactive; else the send line after /F:
    std::string mark;                  // the file line's sheet
    const char* sent;                  // a cell of the sheet sent
    std::size_t notices = 0;           // the conversion's own messages
  };
  const Case cases[] = {
      {"one sheet", "details.xlsx", std::nullopt, "", "［Details］", "漢字", 1},  // a formula without its value
      {"--sheet by name", "book.xlsx", kThird, "", "［Third］", kThird_Cell},
      {"--sheet by number", "book.ods", std::string("3"), "", "［Third］", kThird_Cell},
      {"--sheet, send mode", "book.xlsx", kThird, " /OPT /T:BOOK", "［Third］", kThird_Cell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string book = Book(c.file);
    if (c.sheet) program().Set_Sheet_Choice(*c.sheet);
    if (*c.command) {
      Start("/F:" + std::string(c.file) + c.command);
    } else {
      Start_With_Book(book);
    }
    EXPECT_NE(File_Line().find(c.mark), std::string::npos) << File_Line();
    EXPECT_EQ(File_Line().substr(File_Line().size() - c.mark.size()), c.mark);
    Send();
    EXPECT_TRUE(dialogs().sheet_requests.empty());
    EXPECT_EQ(dialogs().messages.size(), c.notices);
    EXPECT_NE(Optical().find(c.sent), std::string::npos);
  }
}

TEST_F(Workbook_Window, SendModeWithoutSheetAsks) {
  Book("book.ods");
  Start("/F:book.ods /OPT /T:BOOK");
  EXPECT_EQ(File_Line().substr(File_Line().size() - std::string("［売上］").size()), "［売上］");
  dialogs().sheet_answers.push_back(1);
  Send();
  ASSERT_EQ(dialogs().sheet_requests.size(), 1u);
  EXPECT_NE(Optical().find(kThird_Cell), std::string::npos);
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
}

TEST_F(Workbook_Window, TheSettingsScreenAsksWhenTheWorkbookIsChosenAndACancelKeepsThePick) {
  Write(App_File("A.QVX"), kViewer_Data);
  Start_With_Book(App_File("A.QVX"));
  const std::string book = Book("book.xlsx");
  program().cmd_mode_Click();
  dialogs().file_answers.push_back(book);
  dialogs().sheet_answers.push_back(1);
  program().cmd_file_Click();
  ASSERT_EQ(dialogs().sheet_requests.size(), 1u);
  EXPECT_EQ(dialogs().sheet_requests[0].names, (std::vector<std::string>{kSales, kThird}));
  EXPECT_EQ(program().Sheet_For(book), kThird);

  // Chosen again and the chooser cancelled: the pick stays, preselected.
  dialogs().file_answers.push_back(book);
  program().cmd_file_Click();
  ASSERT_EQ(dialogs().sheet_requests.size(), 2u);
  EXPECT_EQ(dialogs().sheet_requests[1].preselected, 1u);
  EXPECT_EQ(program().Sheet_For(book), kThird);

  program().cmd_save_Click(0);
  ASSERT_EQ(program().Cfg().cfg_file, book);
  // Without the CSV tick the settings screen keeps no title: it is asked.
  dialogs().input_answers.push_back("BOOK");
  EXPECT_EQ(File_Line(), Head() + book + "［Third］");
  Send();
  EXPECT_EQ(dialogs().sheet_requests.size(), 2u) << "the send asks nothing more";
  EXPECT_NE(Optical().find(kThird_Cell), std::string::npos);

  // A file that is no workbook asks nothing.
  program().cmd_mode_Click();
  dialogs().file_answers.push_back(App_File("A.QVX"));
  program().cmd_file_Click();
  EXPECT_EQ(dialogs().sheet_requests.size(), 2u);
}

TEST(Sheet_Mark, TheNameInFullWidthBracketsLongOnesCut) {
  const std::string thirty(kMax_Marked_Sheet_Chars - 1, 'x');
  struct Case {
    std::string name, mark;
  };
  const Case cases[] = {
      {U8(u8"4月"), "［4月］"},
      {thirty + "y", "［" + thirty + "y］"},  // as long as Excel allows: whole
      {thirty + "yz", "［" + thirty + "…］"},
      {U8(u8"売上") + std::string(kMax_Marked_Sheet_Chars, 'a'),
       "［売上" + std::string(kMax_Marked_Sheet_Chars - 3, 'a') + "…］"},  // characters, not bytes
      {U8(u8"天気\u2600"), "［天気〓］"},  // no CP932 form
  };
  for (const Case& c : cases) EXPECT_EQ(Sheet_Mark_Text(c.name), c.mark) << c.name;
}

}  // namespace
}  // namespace korvend::test
