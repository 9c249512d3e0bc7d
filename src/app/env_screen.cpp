/*
 * Fills the settings screen, answers its controls and writes the settings back. Open copies the
 * settings in force into edited_; the window holds what the user types and ticks until Save reads
 * it, checks it and passes edited_ with as_read_ to Save_Env_Changes. Open therefore has to run
 * before Save or Cancel, and both of these close the screen by handing edited_ back. Code that
 * ticks a box goes through Set_Box and then calls the same function as a click. The free functions
 * keep the method and speed lists in step, here and for other callers.
 */
#include "app/env_screen.h"

#include <cstdint>
#include <string>

#include "app/last_folder.h"
#include "app/messages.h"
#include "app/send_plan.h"
#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "link/setup.h"
#include "settings/messages.h"

namespace korvend {
namespace {

// Ticked is stored as -1, so flags have to be tested against 0, as Open does, and not against 1.
std::int16_t Tick_Value(bool ticked) { return ticked ? -1 : 0; }

// A name ending in ".csv", the letters in any case.
bool Has_Csv_Extension(const std::string& path) { return Upper_Ascii(path).ends_with(".CSV"); }

// A list without a selection and the message that names its setting.
struct List_Check {
  Control list;
  // A function rather than a text, so the message is built only when its check fails.
  std::string (*message)();
};
// The order of the rows is the order of the checks: with several lists unselected, the method is
// asked for first.
constexpr List_Check kList_Checks[] = {
    {Control::cmb_mode, No_Mode_Message},
    {Control::cmb_port, No_Port_Message},
    {Control::cmb_speed, No_Speed_Message},
};

}  // namespace

bool Title_Fits(std::string_view title) {
  return Env_Value_Fits(title) && title.find('"') == std::string_view::npos;
}

std::string Title_Kept(std::string_view title) {
  // The length 3 is needed because the set holds a NUL: without it the view would end before the
  // NUL, and a title would not be cut there. A title without any of the three is kept whole, since
  // substr then takes all of it.
  std::string kept(title.substr(0, title.find_first_of(std::string_view("\r\n\0", 3))));
  std::erase(kept, '"');
  return kept;
}

void Optical_Rule(Window& window) {
  if (window.Selected(Control::cmb_mode) == kMode_Optical) {
    // The selection is moved even though the list is about to be hidden, because Save reads the
    // speed from the list whether it is visible or not.
    window.Select(Control::cmb_speed, Speed_Index(kOptical_Bps));
    window.Set_Visible(Control::cmb_speed, false);
    window.Set_Visible(Control::lbl_speed, false);
    window.Set_Visible(Control::lbl_mode_opt, true);
  } else {
    window.Set_Visible(Control::cmb_speed, true);
    window.Set_Visible(Control::lbl_speed, true);
    window.Set_Visible(Control::lbl_mode_opt, false);
    window.Set_Visible(Control::chk_ir, false);
  }
}

void Select_Entry(Window& window, Control list, int index, int count) {
  // The setting itself stays as it was read.
  window.Select(list, index >= 0 && index < count ? index : -1);
}

// The optical rule has to come last. It may replace the speed selection, and selecting cfg_speed
// after it would undo that.
void Select_Lists(Window& window, const Settings& cfg) {
  Select_Entry(window, Control::cmb_port, cfg.cfg_port, kPort_Count);
  Select_Entry(window, Control::cmb_speed, cfg.cfg_speed, kSpeed_Count);
  Select_Entry(window, Control::cmb_mode, cfg.cfg_mode, kMode_Count);
  Optical_Rule(window);
}

// The result lets the caller run the box's change function only for a real change, as a click
// would.
bool Env_Screen::Set_Box(Control box, bool ticked) {
  if (window_.Checked(box) == ticked) return false;
  window_.Set_Checked(box, ticked);
  return true;
}

void Env_Screen::Open(const Settings& in_force, const Settings& as_read, bool file_controls) {
  as_read_ = as_read;
  edited_ = in_force;
  open_ = true;
  window_.Show_Screen(Screen::Env);
  window_.Set_Default_Button(Control::cmd_save_0);
  window_.Set_Cancel_Button(Control::cmd_save_1);

  // A reference, not a copy: the file name and title cleared below are cleared in edited_, and so
  // in what Cancel hands back.
  Settings& cfg = edited_;
  Set_Box(Control::chk_file, cfg.cfg_chk_file != 0);
  // The CSV box goes before the title box, because unticking it clears cfg_chk_title, which the
  // next line reads.
  if (Set_Box(Control::chk_csv, cfg.cfg_chk_csv != 0)) Csv_Box_Changed();
  if (Set_Box(Control::chk_title, cfg.cfg_chk_title != 0)) Title_Box_Changed();

  // A file name that is not fixed has to be chosen again on this screen.
  if (cfg.cfg_chk_file != 0) {
    window_.Set_Text(Control::txt_File, cfg.cfg_file);
  } else {
    window_.Set_Text(Control::txt_File, "");
    cfg.cfg_file.clear();
  }

  window_.Set_Checked(Control::chk_ir, cfg.cfg_ir != 0);

  if (window_.Checked(Control::chk_csv)) {
    window_.Set_Visible(Control::chk_title, true);
    window_.Set_Visible(Control::txt_title, true);
    if (cfg.cfg_chk_title != 0) {
      window_.Set_Text(Control::txt_title, cfg.cfg_title);
    } else {
      window_.Set_Text(Control::txt_title, "");
      cfg.cfg_title.clear();
    }
  } else {
    // Done here as well because Csv_Box_Changed ran above only if the CSV box changed; a box that
    // was already unticked gets its title controls cleared and hidden only here.
    window_.Set_Text(Control::txt_title, "");
    cfg.cfg_title.clear();
    window_.Set_Checked(Control::chk_title, false);
    window_.Set_Visible(Control::chk_title, false);
    window_.Set_Visible(Control::txt_title, false);
  }

  Show_Port_Items();

  window_.Set_Visible(Control::txt_File, file_controls);
  window_.Set_Visible(Control::cmd_file, file_controls);
  window_.Set_Visible(Control::chk_file, file_controls);
  window_.Set_Visible(Control::chk_csv, file_controls);
}

void Env_Screen::chk_csv_Click() { Csv_Box_Changed(); }

void Env_Screen::Csv_Box_Changed() {
  if (window_.Checked(Control::chk_csv)) {
    window_.Set_Visible(Control::chk_title, true);
    window_.Set_Visible(Control::txt_title, true);
  } else {
    window_.Set_Visible(Control::chk_title, false);
    window_.Set_Visible(Control::txt_title, false);
    // At once, whether or not the screen is saved.
    edited_.cfg_chk_title = 0;
    edited_.cfg_title.clear();
  }
}

void Env_Screen::chk_title_Click() { Title_Box_Changed(); }

void Env_Screen::Title_Box_Changed() {
  // Ticking leaves the text alone; only unticking empties it.
  if (!window_.Checked(Control::chk_title)) window_.Set_Text(Control::txt_title, "");
}

bool Env_Screen::cmd_file_Click(const std::string& settings_dir) {
  const auto chosen =
      dialogs_.Open_File(Open_File_Title_Text(), Transfer_File_Filter_Text(), Load_Last_Folder(settings_dir));
  if (!chosen) return false;
  // Stored before the checks below, so the folder is kept even when the file in it is refused.
  Save_Last_Folder(settings_dir, *chosen);  // a convenience: a failure is not told
  // KORVEND.INI could not hold it: as after a cancel, nothing changes.
  if (!os::Path_To_Cp932(*chosen)) {
    dialogs_.Message(Name_Not_Cp932_Message(*chosen));
    return false;
  }
  if (!Env_Value_Fits(*chosen)) {
    dialogs_.Message(Name_Unfit_Message());
    return false;
  }
  window_.Set_Text(Control::txt_File, *chosen);
  // Set_Box runs only for a .csv name, and the change function only if the box was not ticked
  // before.
  if (Has_Csv_Extension(*chosen) && Set_Box(Control::chk_csv, true)) Csv_Box_Changed();
  return true;
}

void Env_Screen::Show_Port_Items() {
  if (!devices_) return;
  // The devices are listed once, and the same list serves all the ports, so the entries agree with
  // each other.
  const std::vector<Serial_Device> present = devices_->Present();
  std::vector<std::string> items;
  for (int i = 0; i < kPort_Count; ++i)
    items.push_back(Port_Item_Text(kPort_Items[i], devices_->Device_Of(i + 1), present));
  // Read before the list is refilled and selected again afterwards, so the user's port does not
  // depend on what refilling does to the selection.
  const int selected = window_.Selected(Control::cmb_port);
  window_.Fill_List(Control::cmb_port, items);
  window_.Select(Control::cmb_port, selected);
}

// Tries the longest form first. "COM1（ttyUSB0 FTDI）" is 4 + 2 + 12 + 2 = 20 bytes in CP932, over
// the 17 allowed, so the device's node is tried: "COM1（ttyUSB0）" has 15 and is shown.
std::string Env_Screen::Port_Summary(int index) const {
  if (index < 0 || index >= kPort_Count) return "";
  const std::string port = kPort_Items[index];
  if (!devices_) return port;
  const std::string device = devices_->Device_Of(index + 1);
  const std::string item = Port_Item_Text(port, device, devices_->Present());
  if (item.size() <= kPort_Summary_Bytes) return item;
  // The device's name under /dev ("ttyUSB0", "pts/3"), else its last part.
  const std::string under_dev =
      device.rfind("/dev/", 0) == 0 ? device.substr(5) : device.substr(device.find_last_of('/') + 1);
  // A device name without any "/" is used whole: find_last_of then gives npos, and adding 1 wraps
  // it to 0.
  const std::string node = port + "（" + under_dev + "）";
  return node.size() <= kPort_Summary_Bytes ? node : port;
}

void Env_Screen::cmd_port_Click() {
  const int index = window_.Selected(Control::cmb_port);
  if (!devices_ || index < 0 || index >= kPort_Count) return;
  const int port_number = index + 1;
  const std::string port_item = kPort_Items[index];
  // Asks for the devices on each call, so that a search repeated from the open dialog sees a
  // device plugged in meanwhile. The first entry's empty device stands for no assignment.
  const auto find = [this] {
    std::vector<Dialogs::Device_Entry> entries{{No_Assignment_Text(), ""}};
    for (const Serial_Device& d : devices_->Present())
      entries.push_back({Device_Entry_Text(d.node, d.name, d.path), d.path});
    return entries;
  };
  // The entry of the device the port opens now, through its stable name.
  std::string current = devices_->Device_Of(port_number);
  const std::vector<Serial_Device> present = devices_->Present();
  // The chooser's entries carry d.path, so a current device known by another name has to be
  // changed to its path to be found among them. The pointer leads into `present`, which must
  // therefore outlive it. A device that is not present keeps its name.
  if (const Serial_Device* d = Find_Device(current, present)) current = d->path;
  const auto chosen = dialogs_.Choose_Device(Choose_Device_Prompt_Text(port_item), Choose_Device_Caption_Text(),
                                             find, current);
  // Only a missing value means cancel. An empty string is a choice, the entry that removes the
  // assignment, and goes on to Assign.
  if (!chosen) return;
  std::string os_error;
  if (!devices_->Assign(port_number, *chosen, os_error)) {
    dialogs_.Message(Port_Assign_Failure_Message(port_item, os_error));
  }
  // Runs after a failed Assign too, so the list shows what the assignments are now.
  Show_Port_Items();
}

bool Env_Screen::Lists_Selected() {
  for (const List_Check& check : kList_Checks) {
    if (window_.Selected(check.list) >= 0) continue;
    dialogs_.Message(check.message());
    window_.Set_Focus(check.list);
    return false;
  }
  return true;
}

std::optional<Settings> Env_Screen::Save(const Work_Paths& paths) {
  const std::string& ini_path = paths.ini_path;
  // A hand-edited settings file can leave a list without an entry: the
  // setting is then not taken, and the stored value stays until a save.
  if (!Lists_Selected()) return std::nullopt;

  // From here on the assignments go straight into edited_, and a check that fails later does not
  // take them back.
  Settings& cfg = edited_;
  cfg.cfg_mode = static_cast<std::int16_t>(window_.Selected(Control::cmb_mode));
  cfg.cfg_port = static_cast<std::int16_t>(window_.Selected(Control::cmb_port));
  cfg.cfg_speed = static_cast<std::int16_t>(window_.Selected(Control::cmb_speed));

  // Uses the port and speed just taken from the lists, so it has to follow those assignments. A
  // failed check returns without a message from here, since the check shows its own through host_.
  if (!Check_Port(comm_, Port_Target_Of(cfg.cfg_port, paths.win_dir), Speed_Bps(cfg.cfg_speed), host_)) {
    return std::nullopt;
  }

  // A name typed into the box is held to the rule of the file dialog.
  const std::string file = window_.Text(Control::txt_File);
  if (!os::Path_To_Cp932(file)) {
    dialogs_.Message(Name_Not_Cp932_Message(file));
    window_.Set_Focus(Control::txt_File);
    return std::nullopt;
  }
  if (!Env_Value_Fits(file)) {
    dialogs_.Message(Name_Unfit_Message());
    window_.Set_Focus(Control::txt_File);
    return std::nullopt;
  }

  cfg.cfg_chk_file = Tick_Value(window_.Checked(Control::chk_file));
  cfg.cfg_file = file;
  cfg.cfg_chk_csv = Tick_Value(window_.Checked(Control::chk_csv));
  cfg.cfg_chk_title = Tick_Value(window_.Checked(Control::chk_title));

  // Concerns only a ticked box; with the box unticked an empty title passes. A title of nothing
  // but blanks counts as empty.
  if (window_.Checked(Control::chk_title) && Trim_Blanks(window_.Text(Control::txt_title)).empty()) {
    dialogs_.Message(No_Fixed_Title_Message());
    window_.Set_Focus(Control::txt_title);
    return std::nullopt;
  }

  const std::string title = window_.Text(Control::txt_title);
  // Checked even when the title box is not ticked, because the text is stored in cfg_title either
  // way.
  if (!Title_Fits(title)) {
    dialogs_.Message(Title_Unfit_Message());
    window_.Set_Focus(Control::txt_title);
    return std::nullopt;
  }

  cfg.cfg_title = title;
  cfg.cfg_ir = Tick_Value(window_.Checked(Control::chk_ir));

  std::string os_error;
  Settings saved;
  // as_read_ is the base of the comparison and cfg the wanted state; `saved` receives what the
  // file holds afterwards. as_read_ is not renewed here: the next Open brings a new one.
  if (!Save_Env_Changes(as_read_, cfg, ini_path, &saved, &os_error)) {
    // The screen stays open: the user can try again or cancel.
    dialogs_.Message(Env_Write_Failure_Message(ini_path, os_error));
    return std::nullopt;
  }
  // Another copy's lists may have been saved meanwhile: show what is in force.
  if (saved.cfg_mode != cfg.cfg_mode || saved.cfg_port != cfg.cfg_port || saved.cfg_speed != cfg.cfg_speed) {
    Select_Lists(window_, saved);
  }
  // Must follow the comparison above: cfg refers to edited_, so assigning earlier would make the
  // two sides equal and the lists would never be updated.
  edited_ = saved;
  open_ = false;
  return edited_;
}

Settings Env_Screen::Cancel() {
  // Open does not set the three lists, so a selection that the user moved and then cancelled would
  // otherwise still stand the next time. The other controls are filled again by Open and need no
  // reset.
  Select_Lists(window_, edited_);
  open_ = false;
  return edited_;
}

}  // namespace korvend
