// The first screen's preview (the button プレビュー and F5) and the del-cr
// tip, on the real window: the preview window that opens shows the current
// transfer file as the next send would convert it.
#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include "app/last_folder.h"
#include "convert/text_conv.h"
#include "ui/preview_window.h"
#include "ui/widgets.h"
#include "ui/window_fixture.h"

namespace korvend::ui::test {
namespace {

using Habits = Window_Test;

// The preview windows open now, the newest last.
std::vector<Preview_Window*> Open_Previews() {
  std::vector<Preview_Window*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* p = dynamic_cast<Preview_Window*>(w); p && p->isVisible()) out.push_back(p);
  }
  return out;
}

void Close_Previews() {
  for (Preview_Window* p : Open_Previews()) p->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // closed windows delete themselves
  QApplication::processEvents();
}

TEST_F(Habits, ThePreviewButtonAndF5ShowTheCurrentFile) {
  Write(App_File("SALES.CSV"), Sjis(u8"品名,数量\r\nえんぴつ,12\r\n"));
  Write(Ini(), "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + App_File("SALES.CSV") +
                   "\r\nCHK_TITLE = -1\r\nTITLE = " + Sjis(u8"月次") + "\r\nCHK_CSV = -1\r\nIR =  0\r\n");
  Start();
  auto* button = W<QPushButton>(Control::cmd_preview);
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "outside the tab order";

  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "F5" : "the button");
    if (by_key) {
      window.activateWindow();  // the closed preview had the activation
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
      Press(Qt::Key_F5);
    } else
      Click(Control::cmd_preview);
    const std::vector<Preview_Window*> open = Open_Previews();
    ASSERT_EQ(open.size(), 1u);
    Preview_Window* p = open.front();
    EXPECT_TRUE(p->windowTitle().contains(QStringLiteral("SALES.CSV")));
    EXPECT_TRUE(p->Counts_Label()->text().contains(QStringLiteral("ＣＳＶファイルを変換した結果")));
    EXPECT_TRUE(p->Title_Label()->text().startsWith(QStringLiteral("タイトル：月次")))
        << p->Title_Label()->text().toStdString();
    QTableWidget* t = p->Table();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(1, 0)->text(), QStringLiteral("えんぴつ"));
    EXPECT_EQ(window.Visible_Screen(), Screen::First);
    EXPECT_TRUE(dialogs.input_requests.empty()) << "the preview asks for no title";
    Close_Previews();
  }

  // F5 works on the first screen only, and not without a file.
  Click(Control::cmd_mode);
  Press(Qt::Key_F5);
  EXPECT_TRUE(Open_Previews().empty());
  Click(Control::cmd_save_1);
  ASSERT_EQ(window.Visible_Screen(), Screen::First);
  std::filesystem::remove(App_File("SALES.CSV"));
  Press(Qt::Key_F5);
  EXPECT_TRUE(Open_Previews().empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], Sjis(u8"■送信するファイル名を正しく指定して下さい"));
}

// A reading picked in the preview is remembered for the file: once the
// preview is closed, the first screen's file line names it.
TEST_F(Habits, AReadingPickedInThePreviewShowsOnTheFileLine) {
  Write(App_File("SALES.CSV"), "a,b\r\n");  // ASCII: judged Shift-JIS, no mark
  Write(Ini(), "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + App_File("SALES.CSV") +
                   "\r\nCHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = -1\r\nIR =  0\r\n");
  Start();
  auto* line = W<Wrap_Label>(Control::lbl_env1_3);
  EXPECT_FALSE(line->text().contains(QStringLiteral("UTF-8")));
  Click(Control::cmd_preview);
  ASSERT_EQ(Open_Previews().size(), 1u);
  QComboBox* reading = Open_Previews().front()->Reading_List();
  ASSERT_NE(reading, nullptr);
  const int utf8 = reading->findData(static_cast<int>(Encoding_Choice::Utf8));
  ASSERT_GE(utf8, 0);
  reading->setCurrentIndex(utf8);
  Close_Previews();
  EXPECT_TRUE(line->text().contains(QStringLiteral("UTF-8"))) << line->text().toStdString();
}

TEST_F(Habits, ThePreviewWindowGoesWithTheMainWindow) {
  Write(App_File("SALES.CSV"), "a,b\r\n");
  Write(Ini(), "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + App_File("SALES.CSV") +
                   "\r\nCHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV = -1\r\nIR =  0\r\n");
  {
    Main_Window other;
    Program other_program{other, dialogs, port, clock};
    other.Attach(&other_program);
    other.Set_End_Handler([](int) {});
    other_program.Start_Up(App_Dir(), Win_Dir(), "");
    other_program.cmd_preview_Click();
    ASSERT_EQ(Open_Previews().size(), 1u);
    EXPECT_TRUE(Open_Previews().front()->isWindow());
  }
  EXPECT_TRUE(Open_Previews().empty());
}

TEST_F(Habits, DelCrSaysWhatItJoins) {
  Start();
  const QString tip = W<QCheckBox>(Control::chk_delcr)->toolTip();
  EXPECT_TRUE(tip.contains(QStringLiteral("テキストデータ変換"))) << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("折り返された行")));
  EXPECT_TRUE(tip.contains(QStringLiteral("%1バイト以上").arg(kJoin_Limit)));
  EXPECT_TRUE(tip.contains(QStringLiteral("「。」")));
}

// The real dialog path through the window: the folder kept by one choice
// is where the next dialog opens.
TEST_F(Habits, TheFolderOfTheChosenFileIsKept) {
  const std::string data = Join_Path(App_Dir(), "data");
  std::filesystem::create_directories(data);
  Write(Join_Path(data, "a.csv"), "a\r\n");
  Start();
  Click(Control::cmd_mode);
  dialogs.file_answers.push_back(Join_Path(data, "a.csv"));
  Click(Control::cmd_file);
  EXPECT_TRUE(W<QCheckBox>(Control::chk_csv)->isChecked());
  EXPECT_TRUE(W<QCheckBox>(Control::chk_title)->isVisible());
  EXPECT_EQ(Load_Last_Folder(Win_Dir()), data);
  Click(Control::cmd_file);
  ASSERT_EQ(dialogs.file_requests.size(), 2u);
  EXPECT_EQ(dialogs.file_requests[1].folder, data);
}

}  // namespace
}  // namespace korvend::ui::test
