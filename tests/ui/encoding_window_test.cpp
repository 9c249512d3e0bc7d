// The window and the preview with sources in UTF-8, on the offscreen
// platform: the file line names the encoding within its place, the notice of
// replaced characters comes through the dialogs, the preview names the
// encoding beside its counts.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTableWidget>

#include "support/sjis.h"
#include "ui/preview_window.h"
#include "ui/widgets.h"
#include "window_fixture.h"

namespace korvend::ui::test {
namespace {

using Encoding_Window = Window_Test;

// Follows UTF-8 sources from file to screen on two levels. The first test runs the whole window
// through the fixture: an ini file names a UTF-8 CSV file for start-up, then a click converts a
// UTF-8 text file, and the labels, the notice and the written output are checked. The second fills
// a Preview by hand and gives it straight to Preview_Window, without fixture or files.
std::string Bytes(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST_F(Encoding_Window, TheFileLineNamesTheEncodingAndTheNoticeComesThroughTheDialogs) {
  const std::string csv = App_File("FRUIT.CSV");
  Write(csv, Bytes(u8"品名,数量\nりんご,３\n"));
  // The settings must be on disk before Start, which takes the file name and the CSV mode from
  // them.
  Write(Ini(), "MODE = 0\r\nCHK_FILE = -1\r\nCHK_CSV = -1\r\nFILE = " + csv + "\r\n");
  Start();
  auto* line = W<Wrap_Label>(Control::lbl_env1_3);
  EXPECT_EQ(line->text(), U(u8"送信ファイル名：（ＣＳＶ）（固定）（UTF-8 → シフトJIS）") + QString::fromStdString(csv));
  EXPECT_LE(line->Line_Count() * QFontMetrics(line->font()).lineSpacing(), line->height())
      << "the line fits its place";

  const std::string text = App_File("NOTES.TXT");
  Write(text, Bytes(u8"晴れ\r\n今日は\u2600\r\n"));
  // Both answers must be waiting before the click, because the dialogs ask for them while it is
  // being handled.
  dialogs.file_answers.push_back(text);
  dialogs.input_answers.push_back("MEMO");
  Click(Control::cmd_text);
  ASSERT_TRUE(program.Text_Converted());
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{Sjis(u8"■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 2 行目の文字 U+2600 です")});
  EXPECT_EQ(line->text(), U(u8"転送テキストデータファイル名：（UTF-8 → シフトJIS）") + QString::fromStdString(text));
  EXPECT_NE(Read(App_File("KORVEND.DOW")).find(Sjis(u8"\"D\",\"今日は〓\"")), std::string::npos);
}

TEST(EncodingPreview, TheCountsNameTheEncoding) {
  Preview p;
  p.table = Read_Viewer_Table(Sjis(u8"\"F\",\"1\",\" \",\"T                  1996/07/21 09:05\",\"1\",\"1\"\r\n"
                                   u8"\"W\",\"2\"\r\n\"A\",\"l\"\r\n\"D\",\"〓\"\r\n"));
  p.encoding_text = Sjis(u8"UTF-8 → シフトJIS");
  p.conversion_messages = Sjis(u8"■シフトJISにない文字 1 文字を〓に置き換えました");
  Preview_Window w(p, QStringLiteral("a.csv"));
  w.show();
  EXPECT_TRUE(w.Counts_Label()->text().endsWith(QString::fromUtf8(u8"　UTF-8 → シフトJIS"))) << w.Counts_Label()->text().toStdString();
  EXPECT_TRUE(w.Stop_Label()->isVisible());
  EXPECT_TRUE(w.Stop_Label()->text().contains(QString::fromUtf8(u8"〓に置き換えました")));
  EXPECT_EQ(w.Table()->item(0, 0)->text(), QString::fromUtf8(u8"〓"));

  // Without an encoding text the counts say nothing of JIS, even though the conversion messages
  // are still set.
  p.encoding_text.clear();
  Preview_Window plain(p, QStringLiteral("a.dow"));
  EXPECT_FALSE(plain.Counts_Label()->text().contains(QStringLiteral("JIS")));
}

}  // namespace
}  // namespace korvend::ui::test
