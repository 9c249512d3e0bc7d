// The settings screen fm_env and its handlers.
//
// What the screen saves: the settings in which the screen's differ from the
// file as this copy read it (the user's changes, and in a command-line run
// the flags that the run sets aside), over what KORVEND.INI holds at that
// moment (Save_Env_Changes), so that another copy's save in between stays;
// the settings handed back are what the file holds then. A title or file name that the file or a record
// cannot hold (a line break, a NUL; a double quote in a title) is refused
// with a message, and the screen stays open.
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
#include <string_view>

#include "app/dialogs.h"
#include "app/window.h"
#include "base/host.h"
#include "base/paths.h"
#include "link/comm.h"
#include "link/device_list.h"
#include "settings/settings.h"

namespace korvend {

// The bytes of CP932 text that the first screen's port line shows whole:
// the line is 125 pixels wide, a half-width character about 7.
inline constexpr std::size_t kPort_Summary_Bytes = 17;

// The optical rule, run on every change of the method list's selection: with
// "光通信" the speed list moves to " 9600" and gives way to the red note;
// with any other entry the speed list and its caption are shown again (the
// speed stays where it is) and the IR box is hidden.
void Optical_Rule(Window& window);

// Selects entry `index` of a list of `count` entries; a position that the
// list does not have leaves it without a selection (Load_Env gives none such:
// it reads them as the defaults).
void Select_Entry(Window& window, Control list, int index, int count);

// Selects in the port, speed and method lists, in this order, the entries of
// `cfg`, and runs the optical rule: the lists as start-up fills them.
void Select_Lists(Window& window, const Settings& cfg);

// True when `title` can be a viewer title and KORVEND.INI's TITLE: no CR, LF
// or NUL (Env_Value_Fits, settings.h) and no double quote, which the F
// record's field cannot hold. The settings screen and the title prompts
// refuse any other; the record's writer would make such bytes blanks.
bool Title_Fits(std::string_view title);

// What a title prompt proposes after refusing `title`: its first line (up to
// the first CR, LF or NUL) without its double quotes, which fits.
std::string Title_Kept(std::string_view title);

class Env_Screen {
 public:
  // `host` shows the port check's message.
  Env_Screen(Window& window, Dialogs& dialogs, Comm_Port& comm, Ui_Host& host)
      : window_(window), dialogs_(dialogs), comm_(comm), host_(host) {}
  Env_Screen(const Env_Screen&) = delete;
  Env_Screen& operator=(const Env_Screen&) = delete;

  // Show_Env: shows the screen with its Enter and Esc buttons and fills it
  // from a copy of `in_force`; `as_read` is what the file held when this copy
  // read or saved it last, which Save compares with. The file controls (file box, its button,
  // "ﾌｧｲﾙ名固定", "CSV形式ﾌｧｲﾙ") are shown only when `file_controls`. The
  // three lists keep their selections.
  void Open(const Settings& in_force, const Settings& as_read, bool file_controls);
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
  // The first screen's port line for list position `index`: the list's text
  // ("COM1（ttyUSB0 FTDI）") where it fits the line (kPort_Summary_Bytes),
  // else the port and its device's node ("COM1（ttyUSB0）"), else the port's
  // name alone, which is also all it is without Set_Port_Devices; empty
  // outside the list.
  std::string Port_Summary(int index) const;

  // The handlers of the screen's controls, each reading the control's new
  // state from the window.
  void chk_csv_Click();
  void chk_title_Click();
  // The file dialog for the transfer file, opened in the folder last used
  // (app/last_folder.h, the store of `settings_dir`): true when a file was
  // chosen (it is in the file box now, its folder kept for the next
  // dialog); false when the user cancelled, or chose a file that CP932
  // cannot name or whose name holds a line break (a message says so:
  // KORVEND.INI could not hold it), the box keeping the earlier choice. A
  // chosen file named *.csv (any case) ticks "CSV形式ﾌｧｲﾙ", with the tick's
  // own effects; another file leaves the box as it was (a CSV file may have
  // any name).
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
  // cannot write or that holds a line break or NUL (the file dialog's
  // messages, focus on the file box), a fixed title that is blank, a title
  // that does not fit (Title_Fits; each: message, focus on the title box), a
  // settings file that cannot be read or written (message: `paths.ini_path`).
  // Returns the settings that the file holds now when the screen is left; the
  // lists then show them.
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
  Settings as_read_;  // the file's settings as this copy knows them
  Settings edited_;
  bool open_ = false;
  Port_Devices* devices_ = nullptr;
};

}  // namespace korvend
