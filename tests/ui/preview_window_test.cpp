// The preview window over its model, on the offscreen platform: the header,
// one column per width with the width and alignment in its heading and that
// many half-width characters wide, Shift-JIS cells shown as text, the counts,
// the transfer line, and where malformed data stopped.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include "support/sjis.h"
#include "ui/preview_window.h"

namespace korvend::ui::test {
namespace {

using korvend::test::Sjis;

QString U(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// Builds the window's input from one text: it turns the UTF-8 literal into Shift-JIS first, so the
// table, the file size and the transfer estimate all rest on the same encoded bytes. The mode
// picks the transfer method that the estimate is made for: 1 gives the optical wording, 0 the
// option port, and 5 is a method that is not known.
Preview Preview_Of(std::u8string_view utf8_viewer_data, int mode = 1) {
  Preview p;
  const std::string bytes = Sjis(utf8_viewer_data);
  p.table = Read_Viewer_Table(bytes);
  p.file_bytes = static_cast<std::int64_t>(bytes.size());
  Settings s = Default_Settings();
  s.cfg_mode = static_cast<std::int16_t>(mode);
  p.estimate = Estimate_Transfer(bytes, s);
  return p;
}

// The first record holds a title padded with blanks to 18 characters, a blank and the date, then
// the column and row counts. "W" gives the widths, and each "D" row follows an "A" record with its
// alignments. The comma in "pen, blue" lies inside quotes, so it must not split the cell.
constexpr std::u8string_view kPrices =
    u8"\"F\",\"1\",\" \",\"PRICES             1996/07/21 09:05\",\"2\",\"2\"\r\n"
    u8"\"W\",\"9\",\"4\"\r\n"
    u8"\"A\",\"l\",\"r\"\r\n\"D\",\"品名\",\"数量\"\r\n"
    u8"\"A\",\"l\",\"r\"\r\n\"D\",\"pen, blue\",\"12\"\r\n";

TEST(PreviewWindow, ShowsTheTableAsTheViewerLaysItOut) {
  Preview_Window w(Preview_Of(kPrices), QStringLiteral("prices.dow"));
  w.show();
  QTableWidget* t = w.Table();
  ASSERT_EQ(t->columnCount(), 2);
  ASSERT_EQ(t->rowCount(), 2);
  EXPECT_EQ(t->horizontalHeaderItem(0)->text(), QStringLiteral("幅 9・左"));
  EXPECT_EQ(t->horizontalHeaderItem(1)->text(), QStringLiteral("幅 4\n右"));  // too narrow for one line
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("品名"));
  EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("数量"));
  EXPECT_EQ(t->item(1, 0)->text(), QStringLiteral("pen, blue"));
  EXPECT_TRUE(t->item(1, 0)->textAlignment() & Qt::AlignLeft);
  EXPECT_TRUE(t->item(1, 1)->textAlignment() & Qt::AlignRight);
  // Widths in half-width characters: 9 against 4.
  const int half = w.Half_Width_Pixels();
  ASSERT_GT(half, 0);
  EXPECT_EQ(t->columnWidth(0) - t->columnWidth(1), 5 * half);
  EXPECT_TRUE(w.Title_Label()->text().contains(QStringLiteral("PRICES")));
  EXPECT_TRUE(w.Title_Label()->text().contains(QStringLiteral("1996/07/21 09:05")));
  EXPECT_EQ(w.Title_Label()->text(), QStringLiteral("タイトル：PRICES            　　作成日時：1996/07/21 09:05"));
  EXPECT_EQ(w.Counts_Label()->text(), QStringLiteral("2列 2行（ヘッダーでは 2列 2行）"));
  EXPECT_TRUE(w.Transfer_Label()->text().contains(QStringLiteral("光通信 9600 bit/s で約")))
      << w.Transfer_Label()->text().toStdString();
  EXPECT_TRUE(w.Transfer_Label()->text().startsWith(QStringLiteral("送信するデータ ")));
  EXPECT_TRUE(w.Stop_Label()->isHidden());
  EXPECT_TRUE(w.Warning_Label()->isHidden());
  EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("prices.dow")));
}

TEST(PreviewWindow, MalformedDataShowsWhatCouldBeReadAndWhereItStopped) {
  Preview_Window w(Preview_Of(u8"\"F\",\"1\",\" \",\"T\",\"1\",\"2\"\r\n\"W\",\"5\"\r\n"
                              u8"\"A\",\"l\"\r\n\"D\",\"ｶﾅ\"\r\n\"A\",\"l\"\r\nD,a,b\r\n",
                              0),
                   QStringLiteral("bad.dow"));
  w.show();
  EXPECT_EQ(w.Table()->rowCount(), 1);
  EXPECT_EQ(w.Table()->item(0, 0)->text(), QStringLiteral("ｶﾅ"));
  EXPECT_FALSE(w.Stop_Label()->isHidden());
  EXPECT_TRUE(w.Stop_Label()->text().startsWith(QStringLiteral("■6行目で読み取りを止めました：\"D\"レコードの値が2個")))
      << w.Stop_Label()->text().toStdString();
  EXPECT_EQ(w.Counts_Label()->text(), QStringLiteral("1列 1行（ヘッダーでは 1列 2行）"));
  EXPECT_TRUE(w.Transfer_Label()->text().contains(QStringLiteral("ｵﾌﾟｼｮﾝﾎﾟｰﾄ15")));

  // The table has no columns here, so the window must open without a cell and still show the
  // reason, which is held as Shift-JIS like the cell data.
  Preview nothing;  // a file that could not be read at all
  nothing.table.stop_line = 1;
  nothing.table.stop_reason = Sjis(u8"ファイルを読み込めません");
  Preview_Window empty(nothing, QStringLiteral("none"));
  empty.show();
  EXPECT_EQ(empty.Table()->columnCount(), 0);
  EXPECT_TRUE(empty.Stop_Label()->text().contains(QStringLiteral("ファイルを読み込めません")));
}

TEST(PreviewWindow, ATableBeyondALimitNamesNoLine) {
  Preview tall;
  tall.converted = true;
  tall.over_limit = true;
  tall.table.stop_line = 1;
  tall.table.stop_reason = Sjis(u8"37323 行あります（最大 32767 行）");
  Preview_Window w(tall, QStringLiteral("tall.csv"));
  w.show();
  EXPECT_EQ(w.Stop_Label()->text(), QStringLiteral("■37323 行あります（最大 32767 行）"));
}

TEST(PreviewWindow, DurationText) {
  // A fraction of a second still shows as 1, not 0.
  EXPECT_EQ(Duration_Text(0.2), QStringLiteral("1秒"));
  EXPECT_EQ(Duration_Text(59.0), QStringLiteral("59秒"));
  // 65.5 counts as 66 seconds, which is 60 + 6.
  EXPECT_EQ(Duration_Text(65.5), QStringLiteral("1分6秒"));
  // 7380 = 2 × 3600 + 3 × 60; from an hour up the text ends with the minutes.
  EXPECT_EQ(Duration_Text(7380), QStringLiteral("2時間3分"));
}

TEST(PreviewWindow, NoEnglishTextAndTheProgramsIcon) {
  Preview converted = Preview_Of(kPrices);
  converted.converted = true;
  // The flag above and this mode are two special states whose label texts the loop also checks for
  // English words.
  Preview unknown = Preview_Of(kPrices, 5);  // no method known
  for (Preview* p : {&converted, &unknown}) {
    Preview_Window w(*p, QStringLiteral("prices.dow"));
    w.show();
    EXPECT_FALSE(w.windowIcon().isNull());
    for (const QLabel* label : {w.Title_Label(), w.Counts_Label(), w.Transfer_Label()}) {
      const QString text = label->text();
      EXPECT_FALSE(text.isEmpty());
      // The search ignores case and matches inside words, so test data whose title contains one of
      // these words would fail here.
      for (const char* english : {"Title", "Date", "column", "row", "bytes", "about", "converted", "known"})
        EXPECT_FALSE(text.contains(QLatin1String(english), Qt::CaseInsensitive)) << text.toStdString();
    }
  }
}

TEST(PreviewWindow, EscapeClosesIt) {
  Preview_Window w(Preview_Of(kPrices), QStringLiteral("prices.dow"));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
}

TEST(PreviewWindow, MarksARowThePdaMayReadOtherwise) {
  Preview_Window w(Preview_Of(u8"\"F\",\"1\",\" \",\"T\",\"2\",\"2\"\r\n\"W\",\"4\",\"5\"\r\n"
                              u8"\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\",\"c\"\r\n"
                              u8"\"A\",\"l\",\"l\"\r\n\"D\",\"d\",\"e\"\r\n"),
                   QStringLiteral("two.dow"));
  w.show();
  QTableWidget* t = w.Table();
  ASSERT_EQ(t->rowCount(), 2);
  EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("b\",\"c"));
  ASSERT_NE(t->verticalHeaderItem(0), nullptr);
  EXPECT_EQ(t->verticalHeaderItem(0)->text(), QStringLiteral("! 1"));
  EXPECT_TRUE(t->item(0, 0)->toolTip().contains(QStringLiteral("ザウルスでは違って表示されることがあります")));
  EXPECT_EQ(t->verticalHeaderItem(1), nullptr);
  EXPECT_TRUE(t->item(1, 0)->toolTip().isEmpty());
  EXPECT_FALSE(w.Warning_Label()->isHidden());
  EXPECT_TRUE(w.Warning_Label()->text().contains(QStringLiteral("1行")));
  EXPECT_TRUE(w.Stop_Label()->isHidden());
}

// A CSV file's cells that held line ends (sent as blanks) are tinted and
// explained; cells the conversion lists beyond the table are left alone.
TEST(PreviewWindow, MarksTheCellsThatHeldLineEnds) {
  Preview p = Preview_Of(u8"\"F\",\"1\",\" \",\"T\",\"2\",\"3\"\r\n\"W\",\"4\",\"14\"\r\n"
                         u8"\"A\",\"l\",\"l\"\r\n\"D\",\"名前\",\"住所\"\r\n"
                         u8"\"A\",\"l\",\"l\"\r\n\"D\",\"山田\",\"東京 丸の内\"\r\n"
                         u8"\"A\",\"l\",\"l\"\r\n\"D\",\"鈴木\",\"大阪 北区 梅田\"\r\n");
  p.converted = true;
  p.line_breaks = 3;
  p.line_break_cells = {{1, 1}, {2, 1}, {7, 0}};
  Preview_Window w(p, QStringLiteral("sales.csv"));
  w.show();
  QTableWidget* t = w.Table();
  ASSERT_EQ(t->rowCount(), 3);
  const QBrush plain = t->item(1, 0)->background();
  for (const int row : {1, 2}) {
    SCOPED_TRACE(row);
    EXPECT_NE(t->item(row, 1)->background(), plain);
    EXPECT_TRUE(t->item(row, 1)->toolTip().contains(QStringLiteral("改行は空白にして送ります")));
  }
  EXPECT_EQ(t->item(0, 1)->background(), plain);
  EXPECT_TRUE(t->item(0, 1)->toolTip().isEmpty());
  EXPECT_TRUE(t->item(1, 0)->toolTip().isEmpty());
  EXPECT_EQ(t->item(2, 1)->text(), QStringLiteral("大阪 北区 梅田"));
  ASSERT_FALSE(w.Warning_Label()->isHidden());
  EXPECT_EQ(w.Warning_Label()->text(),
            QStringLiteral("■青い3個のセルは、値の中に改行が合わせて3個あり、改行を空白にして送ります"));

  p.line_break_cells.clear();
  p.line_breaks = 0;
  Preview_Window none(p, QStringLiteral("sales.csv"));
  EXPECT_TRUE(none.Warning_Label()->isHidden());
  EXPECT_EQ(none.Table()->item(1, 1)->background(), plain);
}

// A column's heading says its width and alignment in words, whatever code
// the "A" record holds (an unknown one is drawn left, and so named).
TEST(PreviewWindow, ColumnHeadsSayWidthAndAlignmentInWords) {
  Preview_Window w(Preview_Of(u8"\"F\",\"1\",\" \",\"T\",\"4\",\"1\"\r\n\"W\",\"10\",\"3\",\"12\",\"1\"\r\n"
                              u8"\"A\",\"l\",\"r\",\"c\",\"x\"\r\n\"D\",\"a\",\"b\",\"c\",\"d\"\r\n"),
                   QStringLiteral("heads.dow"));
  QTableWidget* t = w.Table();
  ASSERT_EQ(t->columnCount(), 4);
  // A heading wider than its column takes two lines; the column keeps its width.
  const QString heads[] = {QStringLiteral("幅 10・左"), QStringLiteral("幅 3\n右"), QStringLiteral("幅 12・中央"),
                           QStringLiteral("幅 1\n左")};
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(t->horizontalHeaderItem(c)->text(), heads[c]);
  }
  EXPECT_EQ(t->columnWidth(0) - t->columnWidth(1), 7 * w.Half_Width_Pixels());
  // The tip also names the record's own code.
  EXPECT_EQ(t->horizontalHeaderItem(3)->toolTip(), QStringLiteral("4列目：幅 半角1文字、左揃え（\"x\"）"));
  EXPECT_TRUE(t->item(0, 2)->textAlignment() & Qt::AlignHCenter);
}

// A value longer than its column's width shows the part the Zaurus shows,
// marked and tinted, with the whole value in its tip; a value that fits
// exactly is left alone. A double-byte character is never split.
TEST(PreviewWindow, MarksTheCellsCutToTheirColumnsWidth) {
  Preview_Window w(Preview_Of(u8"\"F\",\"1\",\" \",\"T\",\"2\",\"2\"\r\n\"W\",\"5\",\"4\"\r\n"
                              u8"\"A\",\"l\",\"r\"\r\n\"D\",\"abcde\",\"品名\"\r\n"
                              u8"\"A\",\"l\",\"r\"\r\n\"D\",\"abcdefg\",\"ｶ品名\"\r\n"),
                   QStringLiteral("cut.dow"));
  QTableWidget* t = w.Table();
  ASSERT_EQ(t->rowCount(), 2);
  const QBrush plain = t->item(0, 0)->background();
  struct Case {
    int row, column;
    const char8_t* shown;
    const char8_t* full;  // nullptr: not cut
  };
  const Case cases[] = {
      {0, 0, u8"abcde", nullptr},
      {0, 1, u8"品名", nullptr},
      {1, 0, u8"abcde…", u8"abcdefg"},
      {1, 1, u8"ｶ品…", u8"ｶ品名"},  // 名 would need the 4th and 5th column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row * 10 + c.column);
    const QTableWidgetItem* item = t->item(c.row, c.column);
    EXPECT_EQ(item->text(), U(c.shown));
    if (c.full) {
      EXPECT_NE(item->background(), plain);
      EXPECT_TRUE(item->toolTip().contains(U(c.full))) << item->toolTip().toStdString();
      EXPECT_TRUE(item->toolTip().contains(QStringLiteral("切れて表示されます")));
    } else {
      EXPECT_EQ(item->background(), plain);
      EXPECT_TRUE(item->toolTip().isEmpty());
    }
  }
  // The columns with a cut cell make room for the mark: both grew alike.
  Preview_Window uncut(Preview_Of(u8"\"F\",\"1\",\" \",\"T\",\"2\",\"1\"\r\n\"W\",\"5\",\"4\"\r\n"
                                  u8"\"A\",\"l\",\"r\"\r\n\"D\",\"abcde\",\"品名\"\r\n"),
                       QStringLiteral("uncut.dow"));
  EXPECT_GT(t->columnWidth(0), uncut.Table()->columnWidth(0));
  EXPECT_EQ(t->columnWidth(0) - uncut.Table()->columnWidth(0), t->columnWidth(1) - uncut.Table()->columnWidth(1));
}

// Cells are selected with the mouse and keys; Ctrl+C copies them as
// tab-separated rows, a cut cell with its whole value, a TAB inside a value
// as a blank, an unselected cell inside the range as an empty field.
TEST(PreviewWindow, CopiesTheSelectedCellsAsTabSeparatedText) {
  Preview_Window w(Preview_Of(u8"\"F\",\"1\",\" \",\"T\",\"3\",\"3\"\r\n\"W\",\"4\",\"4\",\"4\"\r\n"
                              u8"\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"品名\",\"数量\",\"x\"\r\n"
                              u8"\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"えんぴつ\",\"12\",\"y\"\r\n"
                              u8"\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"a\tb\",\"3\",\"z\"\r\n"),
                   QStringLiteral("copy.dow"));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTableWidget* t = w.Table();
  ASSERT_EQ(t->rowCount(), 3);
  EXPECT_EQ(t->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_NE(t->focusPolicy(), Qt::NoFocus);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));

  // A click on the first cell, Shift+Right and Shift+Down: the two by two
  // block at the top left, えんぴつ cut on screen and copied whole.
  const QRect first = t->visualItemRect(t->item(0, 0));
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
  QTest::keyClick(t, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(t, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("品名\t数量\nえんぴつ\t12"));

  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> cells;
    const char8_t* text;
  };
  const std::vector<Case> cases = {
      {"one cell", {{1, 1}}, u8"12"},
      {"a TAB made a blank", {{2, 0}, {2, 2}}, u8"a b\t\tz"},
      {"a gap in the range", {{0, 0}, {2, 2}}, u8"品名\t\t\n\t\t\n\t\tz"},
      {"nothing", {}, u8""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t->clearSelection();
    for (const auto& [row, column] : c.cells) t->item(row, column)->setSelected(true);
    EXPECT_EQ(Selection_Text(*t), U(c.text));
  }
}

}  // namespace
}  // namespace korvend::ui::test
