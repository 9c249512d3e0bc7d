// The real window on the offscreen platform with the program, scripted
// dialogs and a fake port: the tests act on it as a user would, with clicks
// and keys sent through the window system.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/opening_port.h"
#include "app/program.h"
#include "app/scripted_dialogs.h"
#include "base/files.h"
#include "support/file_bytes.h"
#include "support/sjis.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace korvend::ui::test {

using korvend::test::Opening_Port;
using korvend::test::Scripted_Dialogs;
using korvend::test::Sjis;

inline QString U(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

class Window_Test : public ::testing::Test {
 protected:
  Window_Test() {
    window.Attach(&program);
    window.Set_End_Handler([this](int code) { end_codes.push_back(code); });
  }

  void SetUp() override {
    root_ = temp_.emplace("korvend-ui").Path();
    std::filesystem::create_directories(root_ / "app");
    std::filesystem::create_directories(root_ / "win");
  }
  void TearDown() override {
    window.Close_Help();
    window.hide();
    temp_.reset();
  }

  std::string App_Dir() const { return (root_ / "app").string(); }
  std::string Win_Dir() const { return (root_ / "win").string(); }
  std::string Ini() const { return Join_Path(Win_Dir(), "KORVEND.INI"); }
  std::string App_File(const std::string& name) const { return Join_Path(App_Dir(), name); }

  static void Write(const std::string& path, const std::string& bytes) {
    korvend::test::Write_File_Bytes(path, bytes);
  }
  static std::string Read(const std::string& path) { return korvend::test::Read_File_Bytes(path); }

  // Starts the program with a command line given in UTF-8, as the system
  // gives it.
  void Start(const char8_t* command_line = u8"") {
    program.Start_Up(App_Dir(), Win_Dir(), reinterpret_cast<const char*>(command_line));
    if (window.isVisible()) {
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    }
  }

  template <typename T = QWidget>
  T* W(Control c) const {
    T* w = window.As<T>(c);
    EXPECT_NE(w, nullptr);
    return w;
  }
  template <typename T = QWidget>
  T* Named(const char* name) const {
    T* w = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  void Click(QWidget* w) {
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
  }
  void Click(Control c) { Click(window.Widget(c)); }

  // A key typed on the keyboard: it goes to the focus widget (shortcuts such
  // as the access keys first), and on to its parents while unhandled.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &window, key, modifiers);
  }
  // Alt and a letter: the access key of the visible button that shows that
  // letter after its "&". The button is pressed a moment later, as on screen;
  // this waits (bounded) until it has been.
  void Access(Qt::Key letter) {
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, letter));
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
      if (b->isVisible() && QKeySequence::mnemonic(b->text()) == wanted) target = b;
    }
    ASSERT_NE(target, nullptr) << "no visible button with that access key";
    QSignalSpy clicks(target, &QAbstractButton::clicked);
    Press(letter, Qt::AltModifier);
    if (clicks.isEmpty()) clicks.wait(2000);
    ASSERT_EQ(clicks.count(), 1) << target->objectName().toStdString();
  }

  // Characters typed into the focus widget, each a key press that carries it.
  void Type(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    for (const QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(focus, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(focus, &release);
    }
  }

  // Picks an entry of a list with the arrow keys, as a user does.
  void Pick(Control list, int index) {
    auto* combo = W<QComboBox>(list);
    combo->setFocus();
    for (int i = 0; i < 20 && combo->currentIndex() != index; ++i) {
      Press(combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
    ASSERT_EQ(combo->currentIndex(), index);
  }

  // A text conversion of a small file through the program's handler (the
  // dialogs' records of it cleared): the next send takes the converted text.
  void Convert_Text() {
    Write(App_File("NOTES.TXT"), "abc\r\n");
    dialogs.file_answers.push_back(App_File("NOTES.TXT"));
    dialogs.input_answers.push_back("MEMO");
    program.cmd_text_Click();
    ASSERT_TRUE(program.Text_Converted());
    dialogs.file_requests.clear();
    dialogs.input_requests.clear();
  }

  QWidget* Focus() const { return QApplication::focusWidget(); }
  QString Focus_Name() const { return Focus() ? Focus()->objectName() : QString(); }

  std::optional<korvend::test::Temp_Dir> temp_;
  std::filesystem::path root_;
  Main_Window window;
  Scripted_Dialogs dialogs;
  Opening_Port port;
  System_Clock clock;
  Program program{window, dialogs, port, clock};
  std::vector<int> end_codes;
};

}  // namespace korvend::ui::test
