// The window's helpers: CP932 at the screen, the byte-limited text box, the
// file dialog's filters, the help file, the self-painted controls.
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

#include "app/messages.h"
#include "support/sjis.h"
#include "ui/cp932.h"
#include "ui/help_viewer.h"
#include "ui/qt_dialogs.h"

namespace korvend::ui {
namespace {

using korvend::test::Sjis;

QString U(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

TEST(Cp932, RoundTripsAndCountsStoredBytes) {
  const std::string bytes = Sjis(u8"ﾊﾟｿｺﾝ①～売上表");
  EXPECT_EQ(From_Cp932(bytes), U(u8"ﾊﾟｿｺﾝ①～売上表"));
  EXPECT_EQ(To_Cp932(U(u8"ﾊﾟｿｺﾝ①～売上表")), bytes);
  EXPECT_EQ(Cp932_Bytes(U(u8"ｱ")), 1);
  EXPECT_EQ(Cp932_Bytes(U(u8"ア")), 2);
  EXPECT_EQ(Cp932_Bytes(U(u8"ab売")), 4);
  EXPECT_FALSE(Fits_Cp932(U(u8"a😀")));
  EXPECT_EQ(To_Cp932(U(u8"a😀b")), "a?b");
}

// Key presses that carry text, one character each, as a keyboard layout
// that types the characters directly gives them.
void Type(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

TEST(ByteLimitedEdit, TypedPastedAndCommittedInputStaysWithin18Bytes) {
  Byte_Limited_Edit edit(18);
  edit.show();
  Type(&edit, U(u8"あいうえおかきくけこ"));
  EXPECT_EQ(edit.text(), U(u8"あいうえおかきくけ"));

  edit.clear();
  Type(&edit, QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(edit.text(), QStringLiteral("abcdefghijklmnopqr"));

  // Input in the middle is cut, not the text after it.
  edit.setText(QStringLiteral("abcdefghijklmnop"));
  edit.setCursorPosition(2);
  edit.insert(U(u8"売上"));
  EXPECT_EQ(edit.text(), U(u8"ab売cdefghijklmnop"));
  EXPECT_EQ(edit.cursorPosition(), 3);

  // An input method's committed text obeys the same limit; its preedit does not count.
  edit.setText(U(u8"月次売上"));
  edit.setCursorPosition(4);
  QInputMethodEvent preedit(U(u8"ほうこくしょです"), {});
  QApplication::sendEvent(&edit, &preedit);
  EXPECT_EQ(edit.text(), U(u8"月次売上"));
  QInputMethodEvent commit;
  commit.setCommitString(U(u8"報告書です。"));
  QApplication::sendEvent(&edit, &commit);
  EXPECT_EQ(edit.text(), U(u8"月次売上報告書です"));
  EXPECT_EQ(Cp932_Bytes(edit.text()), 18);

  // A character that CP932 cannot hold is refused.
  edit.setText(QStringLiteral("ab"));
  edit.end(false);
  edit.insert(U(u8"😀c"));
  EXPECT_EQ(edit.text(), QStringLiteral("abc"));
}

// Qt's one-line boxes keep a line break or a NUL that is pasted or put in:
// the program refuses such a title or name when it is saved (the window's
// own test, Screens.PastedLineBreaksAreRefusedOnSave). A Return key ends the
// input and never becomes text.
TEST(LineBreaksInABox, APasteKeepsWhatTheClipboardHolds) {
  for (QLineEdit* edit : {new QLineEdit, static_cast<QLineEdit*>(new Byte_Limited_Edit(18))}) {
    SCOPED_TRACE(edit->metaObject()->className());
    edit->show();
    for (const QString& text : {QStringLiteral("AB\nCD"), QStringLiteral("AB\r\nCD"),
                                QString::fromUtf8("AB\0CD", 5), QStringLiteral("A\"B")}) {
      edit->clear();
      QApplication::clipboard()->setText(text);
      edit->paste();
      EXPECT_EQ(edit->text(), text);
    }
    edit->setText(QStringLiteral("AB"));
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("AB"));
    delete edit;
  }
}

TEST(NameFilters, MapTheDialogFilterToQt) {
  EXPECT_EQ(Qt_Name_Filters("Text File (*.CSV;*.TXT;*.QVX)|*.CSV;*.TXT;*.QVX|All Files (*.*)|*.*|"),
            (QStringList{QStringLiteral("Text File (*.CSV *.TXT *.QVX)"), QStringLiteral("All Files (*)")}));
  EXPECT_EQ(Qt_Name_Filters("Text File (*.txt;*.log)|*.txt;*.log|"),
            QStringList{QStringLiteral("Text File (*.txt *.log)")});
}

// The names that the file dialog lists in `dir` under its current filter.
QStringList Listed_Names(QFileDialog& dialog) {
  QStringList names;
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (!view || !view->model()) return names;
  const QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  for (int r = 0; r < model->rowCount(root); ++r) names << model->index(r, 0, root).data().toString();
  names.sort();
  return names;
}

TEST(NameFilters, MatchFileNamesInAnyLetterCase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"sales.csv", "NOTE.TXT", "view.Qvx", "image.png", "README"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QFileDialog dialog(nullptr, QStringLiteral("t"), dir.path());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QStringList filters =
      Qt_Name_Filters("Text File (*.CSV;*.TXT;*.QVX)|*.CSV;*.TXT;*.QVX|All Files (*.*)|*.*|");
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[0]);
  dialog.show();
  const QStringList text_files{QStringLiteral("NOTE.TXT"), QStringLiteral("sales.csv"),
                               QStringLiteral("view.Qvx")};
  QTRY_COMPARE_WITH_TIMEOUT(Listed_Names(dialog), text_files, 5000);
  dialog.selectNameFilter(filters[1]);
  QTRY_COMPARE_WITH_TIMEOUT(Listed_Names(dialog).size(), 5, 5000);
  dialog.hide();
}

// The transfer file's dialog: its own filter opens on the text files, and
// its second entry lists the workbooks, whatever their names' letter case.
TEST(NameFilters, TheTransferFileDialogListsTextsThenSpreadsheetsThenAll) {
  const QStringList filters = Qt_Name_Filters(Transfer_File_Filter_Text());
  EXPECT_EQ(filters, (QStringList{QStringLiteral("Text File (*.CSV *.TXT *.QVX)"),
                                  U(u8"表計算ファイル (*.xlsx *.xlsm *.ods *.xls)"), QStringLiteral("All Files (*)")}));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"sales.csv", "BOOK.XLSX", "macro.xlsm", "calc.ods", "old.Xls", "image.png"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QFileDialog dialog(nullptr, QStringLiteral("t"), dir.path());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[0]);
  dialog.show();
  QTRY_COMPARE_WITH_TIMEOUT(Listed_Names(dialog), QStringList{QStringLiteral("sales.csv")}, 5000);
  dialog.selectNameFilter(filters[1]);
  const QStringList workbooks{QStringLiteral("BOOK.XLSX"), QStringLiteral("calc.ods"), QStringLiteral("macro.xlsm"),
                              QStringLiteral("old.Xls")};
  QTRY_COMPARE_WITH_TIMEOUT(Listed_Names(dialog), workbooks, 5000);
  dialog.hide();
}

TEST(HelpFile, HasTheTopicsOfBothScreensInJapanese) {
  const auto topics = Parse_Help(Help_File_Text());
  for (int context : {1000, 3000}) {
    auto it =
        std::find_if(topics.begin(), topics.end(), [&](const Help_Topic& t) { return t.context == context; });
    ASSERT_NE(it, topics.end()) << context;
    EXPECT_FALSE(it->title.isEmpty());
    EXPECT_GT(it->html.size(), 200);
  }
  const auto first =
      std::find_if(topics.begin(), topics.end(), [](const Help_Topic& t) { return t.context == 1000; });
  EXPECT_TRUE(first->html.contains(U(u8"送信開始")));
  const auto env =
      std::find_if(topics.begin(), topics.end(), [](const Help_Topic& t) { return t.context == 3000; });
  EXPECT_TRUE(env->html.contains(U(u8"ファイル名固定")));
  // The port assignment, with the chooser's own words.
  for (const char8_t* word : {u8"割り当てなし", u8"再検索", u8"PORTS.INI", u8"/dev/serial/by-id"})
    EXPECT_TRUE(env->html.contains(U(word))) << reinterpret_cast<const char*>(word);
}

TEST(HelpFile, ParsesTopicsParagraphsAndLists) {
  const auto topics =
      Parse_Help(U(u8"; note\n@10 One\nfirst <line>\nsame paragraph\n\n・item a\n・item b\n@20 Two\ntext\n"));
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].context, 10);
  EXPECT_EQ(topics[0].title, QStringLiteral("One"));
  EXPECT_EQ(topics[0].html,
            QStringLiteral("<p>first &lt;line&gt;same paragraph</p><ul><li>item a</li><li>item b</li></ul>"));
  EXPECT_EQ(topics[1].html, QStringLiteral("<p>text</p>"));
}

TEST(HelpViewer, OpensBesideTheOwnerOnTheScreen) {
  const QSize wanted(520, 420);
  const struct {
    QRect screen, owner, expected;
  } cases[] = {
      // Room at the right.
      {{0, 0, 1920, 1080}, {765, 415, 389, 249}, {1162, 415, 520, 420}},
      // The owner at the right edge: at its left.
      {{0, 0, 1920, 1080}, {1500, 100, 389, 249}, {972, 100, 520, 420}},
      // Beside it the owner is too close to the edges: below it, the room's height.
      {{0, 0, 800, 600}, {205, 175, 389, 249}, {205, 432, 520, 168}},
      // Near the bottom: above it, held on the screen.
      {{0, 0, 1000, 900}, {500, 600, 389, 249}, {480, 172, 520, 420}},
      // No room anywhere: over the owner, on the screen.
      {{0, 0, 400, 300}, {5, 25, 389, 249}, {0, 0, 400, 300}},
  };
  for (const auto& c : cases) {
    const QRect got = Beside_Owner(c.owner, wanted, QMargins(), c.screen);
    EXPECT_EQ(got, c.expected) << c.owner.x() << "," << c.owner.y() << " on " << c.screen.width();
    EXPECT_TRUE(c.screen.contains(got));
  }
  // The frame counts: the window and its frame stay off the owner.
  const QMargins frame(4, 28, 4, 4);
  const QRect got = Beside_Owner({765, 415, 389, 249}, wanted, frame, {0, 0, 1920, 1080});
  EXPECT_EQ(got, QRect(1166, 443, 520, 420));
}

TEST(HelpViewer, ShowsTheAskedTopicOrSaysItIsMissing) {
  QWidget owner;
  Help_Viewer viewer(&owner);
  EXPECT_EQ(viewer.windowTitle(), U(u8"ヘルプ - Tessaly QVX Ver1.5"));
  viewer.Show_Topic(3000);
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.Current_Context(), 3000);
  EXPECT_TRUE(viewer.Current_Html().contains(U(u8"設定画面")));
  viewer.Show_Topic(1234);
  EXPECT_EQ(viewer.Current_Context(), 0);
  EXPECT_TRUE(viewer.Current_Html().contains(QStringLiteral("1234")));
  viewer.close();
}

TEST(SelfPaintedControls, BarsLampsAndWrapping) {
  Flood_Bar bar;
  bar.Set_Percent(150);
  EXPECT_EQ(bar.Percent(), 100);
  bar.Set_Percent(-3);
  EXPECT_EQ(bar.Percent(), 0);
  bar.Set_Percent(42);
  bar.resize(200, 20);
  const QImage half = bar.grab().toImage();
  EXPECT_EQ(half.pixelColor(20, 10), QColor(0, 0, 255));   // filled part
  EXPECT_NE(half.pixelColor(180, 10), QColor(0, 0, 255));  // still empty

  Lamp lamp;
  lamp.resize(17, 13);
  EXPECT_EQ(lamp.grab().toImage().pixelColor(8, 6), QColor(255, 0, 0));
  lamp.Set_Lit(true);
  EXPECT_EQ(lamp.grab().toImage().pixelColor(8, 6), QColor(0, 255, 255));

  Wrap_Label label;
  label.resize(120, 80);
  label.setText(QStringLiteral("/home/user/a_very_long_directory_name_without_blanks/file.csv"));
  EXPECT_GE(label.Line_Count(), 3);  // wrapped inside the long word
  label.setText(QStringLiteral("short"));
  EXPECT_EQ(label.Line_Count(), 1);
}

}  // namespace
}  // namespace korvend::ui
