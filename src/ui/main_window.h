// The program's one window, Form1, with its three screens.
//
// The window builds every control at its place (positions and sizes in twips,
// 15 twips a pixel at 96 dpi, scaled with the screen's logical dpi), keeps the
// default (Enter) and cancel (Esc) buttons of the visible screen, and hands
// each user action to the Program. It implements the Window interface through
// which the program drives it; it does no work of its own.
//
// Files dropped on the window: while the first screen shows and the program
// is idle, the first local regular file among the dropped ones becomes the
// transfer file (Program::Take_File); directories and other entries are
// passed over, and a drop without such a file, or at another time, is
// refused without a word (the pointer shows that it would not be taken).
//
// A close request while the program is busy (a conversion or a transfer
// runs) is handed to the program and refused for now: the program ends, and
// the window closes, once the operation has ended.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "app/preview.h"
#include "app/program.h"
#include "app/window.h"
#include "base/host.h"

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace korvend::ui {

class Frame3D;
class Help_Viewer;

class Main_Window final : public QWidget, public Window {
  Q_OBJECT
 public:
  explicit Main_Window(QWidget* parent = nullptr);
  ~Main_Window() override;

  // The program whose handlers the window calls.
  void Attach(Program* program) { program_ = program; }
  // What ending the program does (after the window has hidden itself);
  // by default it asks the application's event loop to return the code.
  void Set_End_Handler(std::function<void(int)> handler) { end_handler_ = std::move(handler); }

  // Window
  void Show_Screen(Screen screen) override;
  void Set_Default_Button(std::optional<Control> button) override;
  void Set_Cancel_Button(Control button) override;
  void Set_Visible(Control control, bool visible) override;
  void Set_Enabled(Control control, bool enabled) override;
  void Set_Focus(Control control) override;
  void Set_Caption(Control control, const std::string& text) override;
  void Set_Path_Caption(Control control, const std::string& text, const std::string& path,
                        const std::string& tail) override;
  void Fill_List(Control list, const std::vector<std::string>& items) override;
  void Select(Control list, int index) override;
  int Selected(Control list) const override;
  std::string Selected_Text(Control list) const override;
  bool Checked(Control box) const override;
  void Set_Checked(Control box, bool ticked) override;
  std::string Text(Control box) const override;
  void Set_Text(Control box, const std::string& text) override;
  void Set_Percent(Control bar, int percent) override;
  void Set_Lamp(Control lamp, bool lit) override;
  void Centre() override;
  void Show_Window() override;
  void Process_Events() override;
  void Idle(int max_ms) override;
  // A preview window of its own (ui/preview_window.h), closed with this
  // window at the latest. Closing it shows the file line anew: a reading
  // picked there changes the file's encoding mark.
  void Show_Preview(const Preview_Subject& subject) override;
  void Show_Help(int context) override;
  void Close_Help() override;
  void End_Program(int exit_code) override;

  // Shows the window in front of the others (un-minimised): a second start
  // asked for it (ui/instance_link.h).
  void Bring_To_Front();

  // The controls, for the tests and the screenshots.
  QWidget* Widget(Control control) const;
  template <typename T>
  T* As(Control control) const {
    return qobject_cast<T*>(Widget(control));
  }
  Frame3D* Frame(Screen screen) const;
  std::optional<Screen> Visible_Screen() const;
  QPushButton* Default_Button() const { return default_; }
  QPushButton* Cancel_Button() const { return cancel_; }
  Help_Viewer* Help() const { return help_; }
  bool Ended() const { return ended_; }
  int Exit_Code() const { return exit_code_; }
  // Twips to pixels at this window's scale.
  int Px(int twips) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Build_First();
  void Build_Env();
  void Build_Send();
  void Place(QWidget* widget, int left, int top, int width, int height);
  QLabel* Add_Label(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h);
  QPushButton* Add_Button(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h);
  QCheckBox* Add_Check(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h);
  QComboBox* Add_List(QWidget* parent, const char* name, int l, int t, int w, int h);
  void Add(Control control, QWidget* widget);
  void Show_Caption(Control control, const QString& shown);
  void Focus_First_Of(Screen screen);
  void Show_Focus_Mark();
  // The file a drop of `data` would give the program now, if any.
  std::optional<std::string> Droppable_File(const QMimeData* data) const;
  template <typename F>
  void On_Click(QPushButton* button, F&& handler);

  Program* program_ = nullptr;
  std::function<void(int)> end_handler_;
  qreal dpi_ = 96.0;
  std::map<Control, QWidget*> controls_;
  std::map<Screen, Frame3D*> frames_;
  std::map<Screen, std::vector<QWidget*>> tab_orders_;
  Help_Viewer* help_ = nullptr;
  // The preview windows open now (deleted on close), and the clock that
  // their conversions' progress reads.
  std::vector<QPointer<QWidget>> previews_;
  System_Clock preview_clock_;
  QPushButton* default_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool ended_ = false;
  int exit_code_ = 0;
  // The path last put into txt_File and how the box shows it: a name that
  // the screen cannot show exactly (raw CP932 bytes) comes back as it was
  // set while the user leaves the box alone.
  std::string file_path_;
  QString file_path_shown_;
};

}  // namespace korvend::ui
