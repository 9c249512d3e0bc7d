// The preview window's list of readings, on the offscreen platform: one item
// per row of the encodings' table, preset to the preview's reading; a pick
// reads the file again and shows the table, the heading and the notes anew in
// the same window, and is remembered for the file in the settings directory
// (redirected to a temporary one).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <optional>

#include "app/readings.h"
#include "base/files.h"
#include "base/platform.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "ui/cp932.h"
#include "ui/preview_window.h"

namespace korvend::ui::test {
namespace {

using korvend::test::Temp_Dir;

// The settings directory in a temporary one for the test's lifetime.
class Reading_Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    korvend::test::Set_Env("XDG_CONFIG_HOME", temp_.File("config"));
    settings_dir_ = os::Settings_Dir();
  }
  void TearDown() override {
    if (old_config_)
      korvend::test::Set_Env("XDG_CONFIG_HOME", *old_config_);
    else
      korvend::test::Unset_Env("XDG_CONFIG_HOME");
  }

  // The window of `korvend --preview FILE --csv`, with the maker that
  // korvend --preview gives it.
  std::unique_ptr<Preview_Window> Open(const std::string& path, Encoding_Choice reading) {
    const Preview first = Make_Preview(path, true, "T", settings_, clock_, reading);
    return std::make_unique<Preview_Window>(first, QStringLiteral("greek.csv"), reading, [this, path](Encoding_Choice c) {
      ++remade_;
      return Reread_Preview(path, true, "T", settings_, clock_, settings_dir_, c);
    });
  }

  static int Index_Of(const QComboBox* list, Encoding_Choice choice) {
    return list->findData(static_cast<int>(choice));
  }

  Temp_Dir temp_{"korvend-reading"};
  std::optional<std::string> old_config_;
  std::string settings_dir_;
  Settings settings_ = Default_Settings();
  System_Clock clock_;
  int remade_ = 0;
};

// Greek letters in UTF-8 are half-width kana in Shift-JIS; with a byte after
// them that UTF-8 has not (B1, "ｱ") the judgement keeps them so. CA A4 is
// "ﾊ､" in Shift-JIS and U+02A4 (not in CP932) in UTF-8.
constexpr char kGreek_Csv[] = "\xCE\xB1\xCE\xB2,\xCA\xA4\r\n\xB1\r\n";

TEST_F(Reading_Window, TheListHoldsTheTablesRowsPresetToTheReading) {
  const std::string path = temp_.Write("greek.csv", kGreek_Csv);
  for (const Encoding_Row& row : Encoding_Rows()) {
    SCOPED_TRACE(std::string(row.word));
    const auto w = Open(path, row.choice);
    QComboBox* list = w->Reading_List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), static_cast<int>(Encoding_Rows().size()));
    for (int i = 0; i < list->count(); ++i) {
      EXPECT_EQ(list->itemText(i), From_Cp932(std::string(Encoding_Rows()[i].label)));
      EXPECT_EQ(list->itemData(i).toInt(), static_cast<int>(Encoding_Rows()[i].choice));
    }
    EXPECT_EQ(list->currentIndex(), Index_Of(list, row.choice));
  }
  EXPECT_EQ(remade_, 0) << "presetting the list reads nothing again";
  EXPECT_FALSE(File_Exists(Readings_Path(settings_dir_))) << "nor remembers anything";

  // A window without a maker shows no list.
  Preview_Window plain(Preview{}, QStringLiteral("none"));
  EXPECT_EQ(plain.Reading_List(), nullptr);
}

TEST_F(Reading_Window, APickShowsTheFileAnewAndIsRemembered) {
  const std::string path = temp_.Write("greek.csv", kGreek_Csv);
  const auto w = Open(path, Encoding_Choice::Auto);
  w->show();
  const QSize size = w->size();
  QPointer<QTableWidget> old_table = w->Table();
  ASSERT_EQ(w->Table()->item(0, 0)->text(), QStringLiteral("ﾎｱﾎｲ"));
  EXPECT_EQ(w->Table()->item(0, 1)->text(), QStringLiteral("ﾊ､"));
  EXPECT_FALSE(w->Counts_Label()->text().contains(QStringLiteral("UTF-8")));
  EXPECT_TRUE(w->Stop_Label()->isHidden());

  QComboBox* list = w->Reading_List();
  list->setCurrentIndex(Index_Of(list, Encoding_Choice::Utf8));
  EXPECT_EQ(remade_, 1);
  EXPECT_TRUE(old_table.isNull()) << "the old table has gone";
  ASSERT_EQ(w->Table()->rowCount(), 2);
  EXPECT_EQ(w->Table()->item(0, 0)->text(), QStringLiteral("αβ"));
  EXPECT_EQ(w->Table()->item(0, 1)->text(), QStringLiteral("〓"));
  EXPECT_TRUE(w->Table()->isVisible());
  EXPECT_TRUE(w->Counts_Label()->text().endsWith(QStringLiteral("　UTF-8 → シフトJIS"))) << w->Counts_Label()->text().toStdString();
  EXPECT_TRUE(w->Title_Label()->text().startsWith(QStringLiteral("タイトル：T")));
  EXPECT_TRUE(w->Stop_Label()->isVisible());
  EXPECT_TRUE(w->Stop_Label()->text().contains(QStringLiteral("〓に置き換えました"))) << w->Stop_Label()->text().toStdString();
  EXPECT_EQ(w->findChildren<QTableWidget*>().size(), 1);
  // The same window: no smaller than it was (a longer note may widen it).
  EXPECT_GE(w->width(), size.width());
  EXPECT_EQ(w->height(), size.height());
  EXPECT_EQ(Load_Readings(settings_dir_).Look_Up(path), Encoding_Choice::Utf8);

  // 自動 again: the first reading, and the file forgotten.
  list->setCurrentIndex(Index_Of(list, Encoding_Choice::Auto));
  EXPECT_EQ(w->Table()->item(0, 0)->text(), QStringLiteral("ﾎｱﾎｲ"));
  EXPECT_FALSE(w->Counts_Label()->text().contains(QStringLiteral("UTF-8")));
  EXPECT_TRUE(w->Stop_Label()->isHidden());
  EXPECT_EQ(Load_Readings(settings_dir_).Look_Up(path), std::nullopt);
  EXPECT_EQ(Load_Readings(settings_dir_).Size(), 0u);
}

TEST_F(Reading_Window, APickThatCannotBeRememberedIsTold) {
  const std::string path = temp_.Write("greek.csv", kGreek_Csv);
  // A file where the settings directory should be: nothing can be saved there.
  temp_.Write("config", "");
  settings_dir_ = os::Settings_Dir();
  const auto w = Open(path, Encoding_Choice::Auto);
  w->show();
  w->Reading_List()->setCurrentIndex(Index_Of(w->Reading_List(), Encoding_Choice::Shift_Jis));
  EXPECT_EQ(w->Table()->item(0, 0)->text(), QStringLiteral("ﾎｱﾎｲ")) << "shown all the same";
  EXPECT_TRUE(w->Stop_Label()->isVisible());
  EXPECT_TRUE(w->Stop_Label()->text().startsWith(QStringLiteral("■この読み方を次の送信のために保存できませんでした")))
      << w->Stop_Label()->text().toStdString();
}

}  // namespace
}  // namespace korvend::ui::test
