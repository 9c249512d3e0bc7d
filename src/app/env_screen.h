// The settings screen fm_env and its handlers.
//
// How it works. Opening the screen (Show_Env) takes a copy of the settings in
// force and fills the screen's controls from it. While the screen is open its
// handlers work on that copy only: the check boxes' immediate effects, and the
// assignments of a Save that one of its checks stopped. Leaving the screen
// hands the copy back, and the program puts it in force:
//   Save    the copy with every control taken, after the file has been
//           written; nothing while a check keeps the screen open;
//   Cancel  the copy as it stands: the file name and title that opening the
//           screen forgot, the fixed-title flag of an unticked CSV box, and
//           the method, port and speed of a Save that the port check stopped.
// The screen writes KORVEND.INI only in Save, and only after every check.
//
// The port list keeps COM1 to COM4, each shown with the device that it opens
// ("COM1（ttyUSB0 FTDI）", Port_Item_Text of link/device_list.h) when the
// screen has the machine's devices (Set_Port_Devices); its button beside
// the list assigns one of them to the selected COMn at once (the assignment
// is no setting of KORVEND.INI: Cancel keeps it).
//
// Messages go through the dialogs; the port check shows its own.
#pragma once

#include <optional>
#include <string>

#include "app/dialogs.h"
#include "app/window.h"
#include "base/host.h"
#include "base/paths.h"
#include "link/comm.h"
#include "link/device_list.h"
#include "settings/settings.h"

namespace korvend {

// The optical rule, run on every change of the method list's selection: with
// "光通信" the speed list moves to " 9600" and gives way to the red note;
// with any other entry the speed list and its caption are shown again (the
// speed stays where it is) and the IR box is hidden.
void Optical_Rule(Window& window);

// Selects entry `index` of a list of `count` entries; a position that the
// list does not have (a hand-edited settings file) leaves it without a
// selection.
void Select_Entry(Window& window, Control list, int index, int count);

// Selects in the port, speed and method lists, in this order, the entries of
// `cfg`, and runs the optical rule: the lists as start-up fills them.
void Select_Lists(Window& window, const Settings& cfg);

class Env_Screen {
 public:
  // `host` shows the port check's message.
  Env_Screen(Window& window, Dialogs& dialogs, Comm_Port& comm, Ui_Host& host)
      : window_(window), dialogs_(dialogs), comm_(comm), host_(host) {}
  Env_Screen(const Env_Screen&) = delete;
  Env_Screen& operator=(const Env_Screen&) = delete;

  // Show_Env: shows the screen with its Enter and Esc buttons and fills it
  // from a copy of `in_force`. The file controls (file box, its button,
  // "ﾌｧｲﾙ名固定", "CSV形式ﾌｧｲﾙ") are shown only when `file_controls`. The
  // three lists keep their selections.
  void Open(const Settings& in_force, bool file_controls);
  bool Is_Open() const { return open_; }
  // The copy that the screen works on (what Cancel would hand back now).
  const Settings& Edited() const { return edited_; }
  // Forgets an open screen without handing anything back (a new start).
  void Reset() { open_ = false; }

  // The machine's devices and the ports' assignments; without them (null)
  // the port list shows the bare port names and the assign button does
  // nothing.
  void Set_Port_Devices(Port_Devices* devices) { devices_ = devices; }
  // Fills the port list with each port's name and device, keeping the
  // selection. Nothing without Set_Port_Devices.
  void Show_Port_Items();

  // The handlers of the screen's controls, each reading the control's new
  // state from the window.
  void chk_csv_Click();
  void chk_title_Click();
  // The file dialog for the transfer file, opened in the folder last used
  // (app/last_folder.h, the store of `settings_dir`): true when a file was
  // chosen (it is in the file box now, its folder kept for the next
  // dialog); false when the user cancelled, or chose a file that CP932
  // cannot name (a message says so: KORVEND.INI could not hold it), the box
  // keeping the earlier choice. A chosen file named *.csv (any case) ticks
  // "CSV形式ﾌｧｲﾙ", with the tick's own effects; another file leaves the box
  // as it was (a CSV file may have any name).
  bool cmd_file_Click(const std::string& settings_dir);
  // The assign button (cmd_port): the device chooser for the selected port,
  // "割り当てなし" and the devices present, the one the port opens now
  // selected. A choice is assigned at once and the list shows it; a failed
  // write shows Port_Assign_Failure_Message, and the assignment stays as it
  // was. No selected port, no devices (Set_Port_Devices) or a cancelled
  // chooser: nothing.
  void cmd_port_Click();

  // Save (設定保存): the checks in order, each stopping Save with the screen
  // open: a list without a selection (a message naming the setting, focus on
  // the list, nothing taken), the port check (link/setup.h: the chosen port
  // as COMn and its device, looked up in `paths.win_dir`, at the chosen
  // speed in bit/s), a typed file name that CP932
  // cannot write (the file dialog's message, focus on the file box), a fixed
  // title that is blank
  // (message, focus on the title box), a settings file that cannot be
  // written (message: `paths.ini_path`). Returns the saved settings when the
  // screen is left.
  std::optional<Settings> Save(const Work_Paths& paths);
  // Cancel (ｷｬﾝｾﾙ): the lists go back to the copy's method, port and speed;
  // returns the copy. Nothing is written.
  Settings Cancel();

 private:
  void Csv_Box_Changed();
  void Title_Box_Changed();
  bool Set_Box(Control box, bool ticked);  // true when the state changed
  bool Lists_Selected();

  Window& window_;
  Dialogs& dialogs_;
  Comm_Port& comm_;
  Ui_Host& host_;
  Settings edited_;
  bool open_ = false;
  Port_Devices* devices_ = nullptr;
};

}  // namespace korvend
