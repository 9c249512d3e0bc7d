// The Qt dialogs of the program: each box is answered by a scripted user
// who acts on the modal box once it is up; every wait is bounded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/sjis.h"
#include "ui/cp932.h"
#include "ui/qt_dialogs.h"
#include "ui/when_modal.h"

namespace korvend::ui {
namespace {

using korvend::test::Sjis;

// Expected texts are built straight from UTF-8, while the dialogs are mostly handed CP932 bytes
// from Sjis, so a comparison with U also checks how the dialog decodes them.
QString U(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

TEST(QtDialogs, MessageHasTheProgramsCaptionNoIconAndOk) {
  QWidget owner;
  Qt_Dialogs dialogs(&owner);
  QString caption, text;
  // Starts at a value the box must not have, so a handler that never ran cannot pass for a box
  // without an icon.
  QMessageBox::Icon icon = QMessageBox::Warning;
  int buttons = 0;
  // The handler has to be set before Message is called, because that call returns only once the
  // box is closed. It copies what it sees into the locals above, and the box itself is touched
  // only while it is up.
  When_Modal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // A failed ASSERT in here leaves only the handler; the test body goes on to its own checks.
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  dialogs.Message(Sjis(u8"■指定されたファイルが存在しません\n送信プログラムを終了します"));
  EXPECT_EQ(caption, QStringLiteral("Tessaly QVX Ver1.5"));
  EXPECT_EQ(text, U(u8"■指定されたファイルが存在しません\n送信プログラムを終了します"));
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
}

TEST(QtDialogs, ConfirmIsOkOrCancelWithAnExclamation) {
  QWidget owner;
  Qt_Dialogs dialogs(&owner);
  // Ok must come back as true and Cancel as false. Each pass sets a new handler, which reads this
  // pass's answer by reference while Confirm is still running.
  for (const auto answer : {QMessageBox::Ok, QMessageBox::Cancel}) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    When_Modal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      box->button(answer)->click();
    });
    EXPECT_EQ(dialogs.Confirm(Sjis(u8"■タイトル名が入力されていません\nタイトルを入力して下さい")),
              answer == QMessageBox::Ok);
    EXPECT_EQ(icon, QMessageBox::Warning);
  }
}

TEST(QtDialogs, InputBoxGivesTheAnswerOrEmptyOnCancel) {
  QWidget owner;
  Qt_Dialogs dialogs(&owner);
  QString caption, label, proposed;
  When_Modal([&](QWidget* w) {
    auto* box = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    label = box->labelText();
    proposed = box->textValue();
    // Replaces the proposal, so that the result below can only be the edited text and not the
    // default handed back.
    box->setTextValue(U(u8"月次売上"));
    box->accept();
  });
  // The answer returns in CP932 like the arguments: the four full-width characters typed in the
  // box come back as eight bytes.
  EXPECT_EQ(dialogs.Input_Box(Sjis(u8"■タイトルを入力してください\n全角文字で９文字以内"),
                              Sjis(u8"タイトル入力"), Sjis(u8"パソコンビューア")),
            Sjis(u8"月次売上"));
  EXPECT_EQ(caption, U(u8"タイトル入力"));
  EXPECT_EQ(label, U(u8"■タイトルを入力してください\n全角文字で９文字以内"));
  EXPECT_EQ(proposed, U(u8"パソコンビューア"));

  When_Modal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(dialogs.Input_Box("a", "b", "c"), "");
}

TEST(QtDialogs, FileDialogGivesThePathOrNothingOnCancel) {
  QTemporaryDir dir;
  // A name that CP932 cannot hold comes back as the system spells it.
  const QString path = dir.filePath(U(u8"売上-café-\U0001F600.csv"));
  {
    // The block closes the empty file before the dialog looks for it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QWidget owner;
  Qt_Dialogs dialogs(&owner);
  QString title;
  QStringList filters;
  QString opened_in;
  When_Modal([&](QWidget* w) {
    // This cast and the name box looked up below exist only in Qt's own file dialog, so the test
    // also depends on the system's native one not being used.
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    filters = dialog->nameFilters();
    opened_in = dialog->directory().absolutePath();
    // The user types the file's path into the name box and presses Open.
    // (selectFile leaves a name box that has the focus alone, and whether it
    // has depends on which window the system made active.)
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->setText(path);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    // A click on a disabled button does nothing, so the handler first gives the dialog time to
    // accept the typed name.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open->isEnabled(); }, 3000));
    open->click();
  });
  // The filter is a row of description and pattern pairs split by bars. The two pairs here must
  // become two Qt filters, with semicolons turned into blanks, *.* into *, and no third filter
  // from the closing bar.
  const auto chosen = dialogs.Open_File(Sjis(u8"ファイルの指定"),
                                        "Text File (*.CSV;*.TXT;*.QVX)|*.CSV;*.TXT;*.QVX|All Files (*.*)|*.*|",
                                        QDir::toNativeSeparators(dir.path()).toStdString());
  ASSERT_TRUE(chosen.has_value());
  // Through CP932 the é and the emoji would each turn into "?", and the path would no longer name
  // the file.
  EXPECT_EQ(*chosen, path.toStdString());  // the system's own bytes
  EXPECT_EQ(title, U(u8"ファイルの指定"));
  EXPECT_EQ(opened_in, QDir(dir.path()).absolutePath());
  EXPECT_EQ(filters,
            (QStringList{QStringLiteral("Text File (*.CSV *.TXT *.QVX)"), QStringLiteral("All Files (*)")}));

  When_Modal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // Cancel is an empty optional here, unlike Input_Box, which gives an empty string.
  EXPECT_EQ(dialogs.Open_File("t", "All|*.*|", ""), std::nullopt);
}

// The sheet chooser: the caption and prompt it is given, the names as the
// workbook spells them (also what CP932 lacks), the preselected one; OK
// gives the selected row, a double click the row clicked, Cancel nothing.
TEST(QtDialogs, SheetChooserListsTheNamesAndGivesTheChosenIndex) {
  QWidget owner;
  Qt_Dialogs dialogs(&owner);
  // The sheet names go in as UTF-8, whereas the prompt and caption are CP932; the emoji in the
  // last name would not survive that code page.
  const std::vector<std::string> names{reinterpret_cast<const char*>(u8"売上"), "Third",
                                       reinterpret_cast<const char*>(u8"絵😀")};
  QString caption, prompt;
  QStringList items;
  int preset = -1;
  When_Modal([&](QWidget* w) {
    caption = w->windowTitle();
    if (auto* label = w->findChild<QLabel*>()) prompt = label->text();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("sheet_list"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    // Must be read before the next line moves the selection, or it would give 2 instead of the
    // preselected 1.
    preset = list->currentRow();
    list->setCurrentRow(2);
    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(dialogs.Choose_Sheet(Sjis(u8"送信するシートを選んで下さい"), Sjis(u8"シートの選択"), names, 1),
            std::optional<std::size_t>(2));
  EXPECT_EQ(caption, U(u8"シートの選択"));
  EXPECT_EQ(prompt, U(u8"送信するシートを選んで下さい"));
  EXPECT_EQ(items, (QStringList{U(u8"売上"), QStringLiteral("Third"), U(u8"絵😀")}));
  EXPECT_EQ(preset, 1);

  When_Modal([](QWidget* w) {
    auto* list = w->findChild<QListWidget*>(QStringLiteral("sheet_list"));
    ASSERT_NE(list, nullptr);
    // Row 2 is preselected and OK is never pressed, so the result 0 shows that activating a name
    // both picks that row and closes the box.
    emit list->itemActivated(list->item(0));  // a double click or Enter on the name
  });
  EXPECT_EQ(dialogs.Choose_Sheet("p", "c", names, 2), std::optional<std::size_t>(0));

  // With row 0 preselected, a cancel must still differ from choosing index 0.
  When_Modal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(dialogs.Choose_Sheet("p", "c", names, 0), std::nullopt);
}

// The buttons that Qt itself labels, as the program's set-up leaves them.
TEST(QtDialogs, QtsOwnButtonsReadInJapanese) {
  QWidget owner;
  Qt_Dialogs dialogs(&owner);
  QStringList message_buttons, confirm_buttons, input_buttons, file_buttons, file_labels;
  // Reads the captions of the first button box inside the dialog, so the widget passed in must
  // hold one. The handlers call it before they close the dialog.
  const auto texts = [](QWidget* w) {
    QStringList out;
    for (QAbstractButton* b : w->findChildren<QDialogButtonBox*>().value(0)->buttons()) out << b->text();
    return out;
  };
  When_Modal([&](QWidget* w) {
    message_buttons = texts(w);
    qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
  });
  dialogs.Message("x");
  When_Modal([&](QWidget* w) {
    confirm_buttons = texts(w);
    qobject_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click();
  });
  dialogs.Confirm("x");
  When_Modal([&](QWidget* w) {
    input_buttons = texts(w);
    qobject_cast<QDialog*>(w)->reject();
  });
  dialogs.Input_Box("a", "b", "c");
  When_Modal([&](QWidget* w) {
    file_buttons = texts(w);
    for (QLabel* l : w->findChildren<QLabel*>()) file_labels << l->text();
    qobject_cast<QDialog*>(w)->reject();
  });
  dialogs.Open_File("t", "All|*.*|", "");
  // Button order can vary with the platform's style, so the captions are sorted before comparing.
  // Sorting goes by character code: "OK" comes before キャンセル, and that before 開く.
  message_buttons.sort();
  confirm_buttons.sort();
  input_buttons.sort();
  file_buttons.sort();
  const QString cancel = U(u8"キャンセル");
  EXPECT_EQ(message_buttons, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(confirm_buttons, (QStringList{QStringLiteral("OK"), cancel}));
  EXPECT_EQ(input_buttons, (QStringList{QStringLiteral("OK"), cancel}));
  // The & marks the shortcut letter and is part of the text Qt returns, so it belongs in the
  // expected string.
  EXPECT_EQ(file_buttons, (QStringList{cancel, U(u8"開く(&O)")}));
  // The dialog has other labels too, so only the presence of these two is checked; on failure the
  // whole list is printed.
  EXPECT_TRUE(file_labels.contains(U(u8"ファイル名(&N):")))
      << file_labels.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(file_labels.contains(U(u8"ファイルの種類:")))
      << file_labels.join(QLatin1Char(',')).toStdString();
}

}  // namespace
}  // namespace korvend::ui
