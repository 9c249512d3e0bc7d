// The main window as the program logic sees it.
//
// The window has three screens (first, settings, send), each a frame of the
// window's size; exactly one is visible. The program logic (program.h) drives
// the window only through this interface, so the logic runs under tests with a
// recording window and under the Qt window in the program.
//
// Texts crossing this interface are CP932 bytes, as everywhere in the core; the
// window converts them where they meet the screen. Paths cross it in the
// system's form (base/platform.h): the file box's text, and the path part of
// Set_Path_Caption. The window shows them as well as the screen can, also
// names that CP932 cannot hold.
//
// Setting a selection, a tick or a text through this interface never runs a
// handler of the program: the program runs its own handlers where a change of
// its own must have their effect. The window reports only the user's own
// actions to the program (a click, a pick from a list, a timer tick).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvend {

enum class Screen { First, Env, Send };

// The controls and components that the program addresses, by their names.
// Arrays of like controls carry their element index in the name.
enum class Control {
  // first screen
  lbl_env1_0,
  lbl_env1_1,
  lbl_env1_2,
  lbl_env1_3,
  cmd_mode,
  cmd_text,
  chk_delcr,
  p_text,
  p_guage_text,
  help_0,
  cmd_trans_1,
  cmd_trans_0,
  // settings screen
  cmb_mode,
  cmb_port,
  lbl_speed,
  cmb_speed,
  lbl_mode_opt,
  chk_ir,
  txt_File,
  cmd_file,
  chk_file,
  chk_csv,
  chk_title,
  txt_title,
  help_1,
  cmd_save_0,
  cmd_save_1,
  // send screen
  s_send,
  s_receive,
  p_guage,
  lbl_status,
  lbl_send,
  lbl_size,
  lbl_ir,
  cmd_cancel,
};

class Window {
 public:
  virtual ~Window() = default;

  // Hides the other two frames and shows `screen`'s frame at the top-left of
  // the client area.
  virtual void Show_Screen(Screen screen) = 0;
  // The button that Enter presses (none: Enter presses no button unless a
  // button has the focus) and the button that Esc presses.
  virtual void Set_Default_Button(std::optional<Control> button) = 0;
  virtual void Set_Cancel_Button(Control button) = 0;

  virtual void Set_Visible(Control control, bool visible) = 0;
  virtual void Set_Enabled(Control control, bool enabled) = 0;
  virtual void Set_Focus(Control control) = 0;

  // Labels, panels with a caption.
  virtual void Set_Caption(Control control, const std::string& text) = 0;
  // A caption of the CP932 `text` followed by the path `path`.
  virtual void Set_Path_Caption(Control control, const std::string& text, const std::string& path) = 0;

  // Drop-down lists. `Select(list, -1)` leaves the list without a selection;
  // `Selected` gives -1 then and `Selected_Text` an empty text.
  virtual void Fill_List(Control list, const std::vector<std::string>& items) = 0;
  virtual void Select(Control list, int index) = 0;
  virtual int Selected(Control list) const = 0;
  virtual std::string Selected_Text(Control list) const = 0;

  // Check boxes.
  virtual bool Checked(Control box) const = 0;
  virtual void Set_Checked(Control box, bool ticked) = 0;

  // Text boxes. The text of txt_File is a path (see above); a path set
  // there comes back unchanged until the user edits the box.
  virtual std::string Text(Control box) const = 0;
  virtual void Set_Text(Control box, const std::string& text) = 0;

  // Progress bars (whole percent 0..100) and lamps (lit: cyan, idle: red).
  virtual void Set_Percent(Control bar, int percent) = 0;
  virtual void Set_Lamp(Control lamp, bool lit) = 0;

  // Centres the window on the screen.
  virtual void Centre() = 0;
  // Makes the window visible.
  virtual void Show_Window() = 0;
  // Lets the window handle the events that are pending now, once.
  virtual void Process_Events() = 0;
  // Lets the window handle its pending events and, when there are none, waits
  // for the next one (a click, bytes arriving at the port), but never longer
  // than `max_ms`. For the waits of a transfer, which would otherwise spin.
  virtual void Idle(int max_ms) {
    (void)max_ms;
    Process_Events();
  }

  // The help viewer: show the topic with a context number; close the viewer.
  virtual void Show_Help(int context) = 0;
  virtual void Close_Help() = 0;

  // Ends the program with `exit_code`, without the window's close request.
  // The caller returns at once after this call and does nothing more.
  virtual void End_Program(int exit_code) = 0;
};

}  // namespace korvend
