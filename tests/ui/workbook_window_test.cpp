// Workbooks on the real window and in the preview window, on the offscreen
// platform, with the sheet fixtures (tests/fixtures/sheets: book.ods has the
// visible sheets 売上 and Third, details.xlsx one sheet): the file line keeps
// the sheet in view and shortens the path; the preview names its sheet and
// its list of sheets makes the preview of the one picked.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>

#include "app/messages.h"
#include "ui/cp932.h"
#include "ui/preview_window.h"
#include "ui/widgets.h"
#include "window_fixture.h"

namespace korvend::ui::test {
namespace {

std::string Fixture(const char* name) { return std::string(KORVEND_SHEET_FIXTURES) + "/" + name; }

bool Table_Holds(const QTableWidget* table, const QString& text) {
  for (int r = 0; r < table->rowCount(); ++r) {
    for (int c = 0; c < table->columnCount(); ++c) {
      if (table->item(r, c) && table->item(r, c)->text() == text) return true;
    }
  }
  return false;
}

using Workbook_Line = Window_Test;

TEST_F(Workbook_Line, TheSheetStaysWholeAndTheLongPathIsShortened) {
  auto* line = W<Wrap_Label>(Control::lbl_env1_3);
  const auto fits = [line] { return line->Line_Count() * QFontMetrics(line->font()).lineSpacing() <= line->height(); };
  const std::string head = Sjis(u8"送信ファイル名：（固定）");
  const std::string mark = Sheet_Mark_Text(reinterpret_cast<const char*>(u8"4月"));

  // Short: all of it.
  window.Set_Path_Caption(Control::lbl_env1_3, head, "/home/u/売上.xlsx", mark);
  EXPECT_EQ(line->text(), U(u8"送信ファイル名：（固定）/home/u/売上.xlsx［4月］"));

  // Long: the head and the sheet whole, the path's start and its file name
  // around "…", all within the label.
  std::string deep = "/home/tanaka";
  for (int i = 0; i < 12; ++i) deep += reinterpret_cast<const char*>(u8"/売上データの保管場所");
  deep += reinterpret_cast<const char*>(u8"/月次売上一覧.xlsx");
  window.Set_Path_Caption(Control::lbl_env1_3, head, deep, mark);
  EXPECT_TRUE(fits()) << line->text().toStdString();
  EXPECT_TRUE(line->text().startsWith(U(u8"送信ファイル名：（固定）/home"))) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(U(u8"/月次売上一覧.xlsx［4月］"))) << line->text().toStdString();
  EXPECT_TRUE(line->text().contains(U(u8"…")));

  // A sheet name as long as a mark holds, after a long path: still whole.
  const std::string long_name(kMax_Marked_Sheet_Chars * 3, 'W');
  const std::string long_mark = Sheet_Mark_Text(long_name);
  window.Set_Path_Caption(Control::lbl_env1_3, head, deep, long_mark);
  EXPECT_TRUE(fits()) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(From_Cp932(long_mark))) << line->text().toStdString();
}

// The sheet's mark is never split over two lines while a line holds it,
// wherever the path ends: at every length of path, the mark is on one line.
TEST_F(Workbook_Line, TheMarkIsNotBrokenInside) {
  auto* line = W<Wrap_Label>(Control::lbl_env1_3);
  const QString mark = U(u8"［売上データ］");
  for (int n = 1; n <= 60; ++n) {
    const QString path = QStringLiteral("/") + QString(n, QLatin1Char('a'));
    window.Set_Path_Caption(Control::lbl_env1_3, "", path.toStdString(), Sjis(u8"［売上データ］"));
    const QStringList lines = line->Shown_Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(mark)) << n << ": " << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(line->text(), path + mark) << "no mark of the joining in the text";
  }
}

TEST_F(Workbook_Line, AWorkbookInTheSettingsShowsItsFirstVisibleSheet) {
  const std::string book = App_File("book.ods");
  std::filesystem::copy_file(Fixture("book.ods"), book);
  Write(Ini(), "MODE = 1\r\nCHK_FILE = -1\r\nFILE = " + book + "\r\n");
  Start();
  EXPECT_EQ(W<Wrap_Label>(Control::lbl_env1_3)->text(),
            U(u8"送信ファイル名：（固定）") + QString::fromStdString(book) + U(u8"［売上］"));
  EXPECT_EQ(W<Wrap_Label>(Control::lbl_env1_3)->Shown_Lines().join(QString()),
            W<Wrap_Label>(Control::lbl_env1_3)->text());
}

class Workbook_Preview : public ::testing::Test {
 protected:
  // The window of `korvend --preview FILE`, with the sheet maker that
  // korvend --preview gives it.
  std::unique_ptr<Preview_Window> Open(const std::string& path) {
    const Preview first = Make_Preview(path, false, "T", settings_, clock_);
    return std::make_unique<Preview_Window>(
        first, QStringLiteral("book"), Encoding_Choice::Auto, [](Encoding_Choice) { return Preview{}; },
        [this, path](const std::string& sheet) {
          ++remade_;
          return Make_Preview(path, false, "T", settings_, clock_, Encoding_Choice::Auto, sheet);
        });
  }
  Settings settings_ = Default_Settings();
  System_Clock clock_;
  int remade_ = 0;
};

TEST_F(Workbook_Preview, TheSheetListMakesThePreviewOfThePickedSheet) {
  const auto w = Open(Fixture("book.ods"));
  w->show();
  EXPECT_EQ(w->Reading_List(), nullptr) << "a workbook is never judged";
  QComboBox* list = w->Sheet_List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), U(u8"売上"));
  EXPECT_EQ(list->itemText(1), QStringLiteral("Third"));
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(remade_, 0);
  EXPECT_EQ(w->Sheet_Label()->text(), U(u8"シート：売上"));
  EXPECT_TRUE(w->Sheet_Label()->isVisible());
  EXPECT_TRUE(w->Counts_Label()->text().contains(U(u8"表計算ファイル")));
  EXPECT_TRUE(Table_Holds(w->Table(), U(u8"りんご")));

  QPointer<QTableWidget> old_table = w->Table();
  list->setCurrentIndex(1);
  EXPECT_EQ(remade_, 1);
  EXPECT_TRUE(old_table.isNull()) << "the old table has gone";
  EXPECT_EQ(w->Sheet_Label()->text(), U(u8"シート：Third"));
  EXPECT_TRUE(Table_Holds(w->Table(), U(u8"二番目の行と列")));
  EXPECT_FALSE(Table_Holds(w->Table(), U(u8"りんご")));
  EXPECT_EQ(w->findChildren<QTableWidget*>().size(), 1);
}

TEST_F(Workbook_Preview, OneSheetShowsNoListAndOtherFilesNoSheet) {
  const auto one = Open(Fixture("details.xlsx"));
  EXPECT_EQ(one->Sheet_List(), nullptr);
  EXPECT_EQ(one->Reading_List(), nullptr);
  EXPECT_EQ(one->Sheet_Label()->text(), QStringLiteral("シート：Details"));

  const auto csv = Open(Fixture("book-1.csv"));
  EXPECT_EQ(csv->Sheet_List(), nullptr);
  EXPECT_NE(csv->Reading_List(), nullptr);
  EXPECT_TRUE(csv->Sheet_Label()->isHidden());
}

}  // namespace
}  // namespace korvend::ui::test
