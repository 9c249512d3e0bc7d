#include "app/program.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#include "app/command_line.h"
#include "app/messages.h"
#include "app/preview.h"
#include "app/readings.h"
#include "app/workbook.h"
#include "base/byte_io.h"
#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "convert/messages.h"
#include "link/line_events.h"
#include "link/setup.h"
#include "settings/messages.h"

namespace korvend {
namespace {

// Codes of the fatal-error message, in the classic numbering of run-time
// errors: what a user or a support desk would look up.
constexpr int kCode_Invalid_Call = 5;
constexpr int kCode_Out_Of_Memory = 7;
constexpr int kCode_File_Access = 75;

bool Has_Csv_Name(const std::string& path) {
  constexpr std::string_view kCsv_Ending = ".CSV";
  const std::string upper = Upper_Ascii_Name(path);
  return upper.size() > kCsv_Ending.size() && upper.ends_with(kCsv_Ending);
}

std::string Without_Trailing_Separator(std::string dir) {
  if (!dir.empty() && (dir.back() == Path_Separator() || dir.back() == '\\')) dir.pop_back();
  return dir;
}

}  // namespace

std::vector<std::string> Mode_Items() {
  std::vector<std::string> items;
  for (int i = 0; i < kMode_Count; ++i) items.emplace_back(Mode_Item(i));
  return items;
}
std::vector<std::string> Port_Items() { return {std::begin(kPort_Items), std::end(kPort_Items)}; }
std::vector<std::string> Speed_Items() {
  std::vector<std::string> items;
  for (const Speed_Entry& speed : kSpeeds) items.emplace_back(speed.item);
  return items;
}

Program::Program(Window& window, Dialogs& dialogs, Comm_Port& comm, Clock& clock)
    : window_(window),
      quiet_dialogs_(dialogs, interrupted_),
      dialogs_(quiet_dialogs_),
      comm_(comm),
      clock_(clock) {
  comm_.OnComm = [this](int code) { Comm1_OnComm(code); };
}

Program::~Program() { comm_.OnComm = nullptr; }

void Program::Comm1_OnComm(int comm_event) { On_Line_Event(comm_event, conv_host_); }

void Program::End(int exit_code) {
  ended_ = true;
  exit_code_ = exit_code;
  window_.End_Program(exit_code);
}

bool Program::Settings_Mode() const { return cmd_.given && cmd_.settings_mode; }

void Program::Start_Up(const std::string& app_dir, const std::string& win_dir,
                       const std::string& command_line) {
  Command_Line cmd = Parse_Command_Line(command_line);
  cmd.encoding = cmd_.encoding;
  cmd.sheet = cmd_.sheet;
  Start_Up(app_dir, win_dir, std::move(cmd));
}

void Program::Start_Up(const std::string& app_dir, const std::string& win_dir, Command_Line command_line) {
  state_ = State{};
  env_.Reset();
  cmd_ = std::move(command_line);

  // The directories and the work files.
  state_.paths = Make_Work_Paths(Without_Trailing_Separator(app_dir), Without_Trailing_Separator(win_dir));
  const Work_Paths& paths = state_.paths;

  // One instance per work directory: a second one would send what the first
  // prepared, or overwrite it. It says so and ends before it touches a work
  // file. Settings mode uses no work file and runs beside another instance;
  // it holds the lock only while it deletes the leftover file.
  // A file named alone that is not there is a wrong command line, whoever
  // holds the folder.
  if (cmd_.open_file && !File_Exists(*cmd_.open_file)) {
    dialogs_.Message(Open_File_Missing_Message(*cmd_.open_file));
    End(kExit_Refused);
    return;
  }

  const bool settings_mode = Settings_Mode();
  const os::File_Lock::Outcome lock = work_lock_.Take(paths.lock_path);
  const bool held_elsewhere = lock == os::File_Lock::Outcome::Held;
  if (held_elsewhere && !settings_mode && !cmd_.given && hand_over_ && hand_over_(cmd_.open_file)) {
    End(kExit_Normal);
    return;
  }
  if (held_elsewhere && !settings_mode) {
    dialogs_.Message(Work_Dir_In_Use_Message(paths.app_dir));
    End(kExit_Failure);
    return;
  }
  // What a run that died in a conversion left: only the lock's holder may
  // tell that nobody is writing it now.
  if (lock == os::File_Lock::Outcome::Taken) {
    for (const std::string& path : {paths.work_path, Fresh_File::New_Name(paths.send_path)})
      if (File_Exists(path)) Remove_File(path);
  }

  // The settings: read, or created with the defaults on a first start.
  const bool ini_exists = File_Exists(paths.ini_path);
  std::string os_error;
  std::vector<std::string> refused;
  if (!Load_Env(state_.settings, paths.ini_path, ini_exists ? 1 : 0, &os_error, &refused)) {
    dialogs_.Message(ini_exists ? Env_Read_Failure_Message(paths.ini_path, os_error)
                                : Env_Write_Failure_Message(paths.ini_path, os_error));
  }
  state_.file_settings = state_.settings;
  // A list position that its list lacks: named, and the list's default used.
  for (const std::string& message : refused) dialogs_.Message(message);

  if (lock != os::File_Lock::Outcome::Held && File_Exists(paths.leftover_path))
    Remove_File(paths.leftover_path);
  if (settings_mode) work_lock_.Release();

  state_.abort_requested = false;
  state_.work = Work_File{};  // send_file_ready is False

  if (cmd_.given) {
    // Command-line runs decide CSV and title by their switches only, and
    // offer no text conversion. The file is not written.
    state_.settings.cfg_chk_csv = 0;
    state_.settings.cfg_chk_file = 0;
    state_.settings.cfg_chk_title = 0;
    window_.Set_Visible(Control::cmd_text, false);
    window_.Set_Visible(Control::chk_delcr, false);
  }

  window_.Centre();

  window_.Fill_List(Control::cmb_port, Port_Items());
  window_.Fill_List(Control::cmb_speed, Speed_Items());
  window_.Fill_List(Control::cmb_mode, Mode_Items());
  Select_Lists(window_, state_.settings);

  // Taken once: leaving the settings screen applies the line again, and
  // keeps what was chosen there.
  if (cmd_.open_file) Take_File(*cmd_.open_file);
  Apply_Cmd();
}

bool Program::Take_File(const std::string& path) {
  if (ended_ || cmd_.given || activity_ != Activity::Idle || env_.Is_Open() || !File_Exists(path))
    return false;
  Settings& cfg = state_.settings;
  cfg.cfg_file = path;
  cfg.cfg_chk_csv = Has_Csv_Name(path) ? -1 : 0;
  if (Text_Converted()) state_.work = Work_File{};
  Show_File_Line();
  return true;
}

void Program::Apply_Cmd() {
  try {
    Apply_Cmd_Steps();
  } catch (const std::bad_alloc&) {
    dialogs_.Message(Fatal_Message(kCode_Out_Of_Memory, Upper_Ascii(cmd_.text)));
    End(kExit_Failure);
  } catch (const std::filesystem::filesystem_error&) {
    dialogs_.Message(Fatal_Message(kCode_File_Access, Upper_Ascii(cmd_.text)));
    End(kExit_Failure);
  } catch (const std::exception&) {
    dialogs_.Message(Fatal_Message(kCode_Invalid_Call, Upper_Ascii(cmd_.text)));
    End(kExit_Failure);
  }
}

void Program::Apply_Cmd_Steps() {
  if (cmd_.settings_mode) {
    Show_Env();
    window_.Show_Window();
    window_.Process_Events();
    return;
  }

  Settings& cfg = state_.settings;
  if (cmd_.given) {
    const std::optional<std::string>& file_value = cmd_.file;
    if (!file_value) {
      dialogs_.Message(No_File_Switch_Message());
      window_.Close_Help();
      End(kExit_Refused);
      return;
    }
    // Only the name counts: the file is always taken from the program directory.
    const std::string name = File_Name_Part(*file_value);
    const auto found = Find_Program_File(state_.paths.app_dir, name);
    if (!found) {
      dialogs_.Message(Find_Program_File(state_.paths.app_dir, name, Entry_Kind::Other) ? Not_A_File_Message()
                                                                                        : No_Such_File_Message());
      window_.Close_Help();
      End(kExit_Refused);
      return;
    }
    cfg.cfg_file = *found;  // the name as the file system spells it
    if (os::Has_Short_Names() && Names_Program_Files(cfg.cfg_file)) {
      // The alias that the system keeps for that directory (progra~1 for the
      // first PROGRAM FILES of a classic drive, another one for a second such
      // directory or under Wine); a directory without one keeps its name, so
      // that the path always names the file that was found.
      if (const auto first = First_Directory(cfg.cfg_file)) {
        if (const auto alias = os::Short_Alias(*first)) cfg.cfg_file = Short_Program_Files_Name(cfg.cfg_file, *alias);
      }
    }
    if (cmd_.method == Send_Method::Cable) {
      window_.Select(Control::cmb_mode, kMode_Cable);
      Optical_Rule(window_);
      // The cable runs at the saved speed, whatever the saved method: the
      // speed list, and so the summary, shows that speed and not the 9600
      // that the optical rule may have left.
      Select_Entry(window_, Control::cmb_speed, cfg.cfg_speed, kSpeed_Count);
    } else if (cmd_.method == Send_Method::Optical) {
      window_.Select(Control::cmb_mode, kMode_Optical);
      Optical_Rule(window_);
    }
  }

  window_.Set_Caption(Control::lbl_env1_0, Trim_Blanks(window_.Selected_Text(Control::cmb_mode)));
  // The port and, where the line has room, the device it leads to.
  window_.Set_Caption(Control::lbl_env1_1, env_.Port_Summary(window_.Selected(Control::cmb_port)));
  window_.Set_Caption(Control::lbl_env1_2, Trim_Blanks(window_.Selected_Text(Control::cmb_speed)));
  Show_File_Line();

  Show_First();
  window_.Show_Window();
  window_.Process_Events();
  window_.Set_Focus(Control::cmd_trans_1);
}

std::string Program::Transfer_File_Head() const {
  return Transfer_File_Head_Text(state_.settings.cfg_chk_csv != 0, state_.settings.cfg_chk_file != 0);
}

Encoding_Choice Program::Reading_Of(const std::string& path) const {
  return Reading_For(cmd_.encoding, state_.paths.win_dir, path);
}

std::string Program::Encoding_Mark(const std::string& path) const {
  if (path.empty()) return {};
  In_File in;
  Source_Encoding judged;
  if (!in.Open(path) || !Judge_Source(in, Reading_Of(path), judged, File_Size(path)) || !judged.Converted()) return {};
  return Encoding_Mark_Text(Encoding_Text(judged.encoding));
}

std::optional<std::string> Program::Sheet_For(const std::string& file) const {
  if (cmd_.sheet) return cmd_.sheet;
  const auto picked = state_.picked_sheets.find(file);
  if (picked != state_.picked_sheets.end()) return picked->second;
  return std::nullopt;
}

std::string Program::Sheet_Mark(const std::string& file) const {
  std::string message;  // a workbook that cannot be read is told by its send
  const auto sheet = Chosen_Sheet(file, Sheet_For(file), message);
  return sheet ? Sheet_Mark_Text(*sheet) : std::string();
}

bool Program::Ask_Sheet(const std::string& file) {
  if (cmd_.sheet) return true;
  std::string message;
  const auto sheets = Workbook_Sheets(file, message);
  if (!sheets) return true;
  const auto offered = Offered_Sheets(*sheets);
  if (offered.size() < 2) return true;
  std::vector<std::string> names;
  std::size_t preselected = 0;
  const auto now = Pick_Sheet(*sheets, Sheet_For(file), file, message);
  for (const std::size_t i : offered) {
    if (now == i) preselected = names.size();
    names.push_back((*sheets)[i].name);
  }
  const auto chosen = dialogs_.Choose_Sheet(Choose_Sheet_Prompt_Text(), Choose_Sheet_Caption_Text(), names, preselected);
  if (!chosen || *chosen >= names.size()) return false;
  state_.picked_sheets[file] = names[*chosen];
  return true;
}

void Program::Show_File_Line() {
  if (Text_Converted()) {
    window_.Set_Path_Caption(Control::lbl_env1_3, Text_File_Head_Text() + Encoding_Mark(state_.work.source),
                             state_.work.source, {});
    return;
  }
  const std::string& file = state_.settings.cfg_file;
  // A workbook's text is Unicode by its format: it has no encoding to name;
  // it is converted whatever the CSV tick says, so the tick is not marked.
  if (!file.empty() && Is_Workbook(file)) {
    window_.Set_Path_Caption(Control::lbl_env1_3,
                             Transfer_File_Head_Text(false, state_.settings.cfg_chk_file != 0), file,
                             Sheet_Mark(file));
  } else {
    window_.Set_Path_Caption(Control::lbl_env1_3, Transfer_File_Head() + Encoding_Mark(file), file, {});
  }
}

void Program::Show_First() {
  Stop_Timers();
  window_.Show_Screen(Screen::First);
  window_.Set_Cancel_Button(Control::cmd_trans_0);
  window_.Set_Default_Button(Control::cmd_trans_1);
}

void Program::Show_Env() { env_.Open(state_.settings, state_.file_settings, !cmd_.given); }

void Program::Show_Send() {
  window_.Show_Screen(Screen::Send);
  window_.Set_Default_Button(std::nullopt);
  window_.Set_Cancel_Button(Control::cmd_cancel);
}

void Program::Stop_Timers() { state_.timers.Stop_Timers(); }

void Program::cmd_mode_Click() {
  if (activity_ != Activity::Idle) return;
  Show_Env();
}

void Program::cmd_file_Click() {
  if (activity_ != Activity::Idle) return;
  // A newly chosen file, even the same one again, was not made by the text
  // conversion: the next send takes the transfer file.
  if (!env_.cmd_file_Click(state_.paths.win_dir)) return;
  if (Text_Converted()) state_.work = Work_File{};
  // Which sheet, asked now; a cancel keeps the earlier pick, and a send asks
  // again while there is none.
  const std::string file = window_.Text(Control::txt_File);
  if (Is_Workbook(file)) Ask_Sheet(file);
}

void Program::chk_csv_Click() {
  if (activity_ == Activity::Idle) env_.chk_csv_Click();
}

void Program::chk_title_Click() {
  if (activity_ == Activity::Idle) env_.chk_title_Click();
}

void Program::cmb_mode_Click() {
  if (activity_ == Activity::Idle) Optical_Rule(window_);
}

void Program::cmd_preview_Click() {
  if (ended_ || activity_ != Activity::Idle) return;
  Preview_Subject subject;
  subject.settings = state_.settings;
  subject.settings_dir = state_.paths.win_dir;
  if (Text_Converted()) {
    // The converted text: viewer data in CP932, the program's own.
    subject.path = state_.paths.send_path;
    subject.shown_path = state_.work.source;
    subject.reading = Encoding_Choice::Shift_Jis;
    subject.pick_reading = false;
    window_.Show_Preview(subject);
    return;
  }
  const std::string& file = state_.settings.cfg_file;
  if (file.empty() || Kind_Of(file) != Entry_Kind::File) {
    dialogs_.Message(No_Preview_File_Message());
    return;
  }
  subject.path = file;
  subject.shown_path = file;
  subject.csv = cmd_.csv || state_.settings.cfg_chk_csv != 0;
  if (cmd_.title) {
    subject.title = *cmd_.title;
  } else if (state_.settings.cfg_chk_title != 0) {
    subject.title = state_.settings.cfg_title;
  }
  subject.reading = Reading_Of(file);
  subject.sheet = Sheet_For(file);
  window_.Show_Preview(subject);
}

void Program::help_Click(int index) { window_.Show_Help(index == 0 ? kHelp_First : kHelp_Env); }

void Program::cmd_port_Click() {
  if (activity_ == Activity::Idle && env_.Is_Open()) env_.cmd_port_Click();
}

void Program::cmd_save_Click(int index) {
  if (activity_ != Activity::Idle || !env_.Is_Open()) return;
  if (index == 0) {
    const std::optional<Settings> saved = env_.Save(state_.paths);
    if (!saved) return;
    state_.file_settings = *saved;
    Leave_Env(*saved);
  } else {
    Leave_Env(env_.Cancel());
  }
}

void Program::Leave_Env(const Settings& handed_back) {
  state_.settings = handed_back;
  if (Settings_Mode()) {
    End(kExit_Normal);
    return;
  }
  Show_First();
  Apply_Cmd();
}

void Program::cmd_cancel_Click() { state_.abort_requested = true; }

int Program::Close_Exit_Code() const {
  if (interrupted_) return interrupt_code_;
  // A send-mode run that ends by a close has not delivered the file: a
  // successful transfer ends the run itself.
  return cmd_.given && !cmd_.settings_mode ? kExit_Not_Sent : kExit_Normal;
}

void Program::Close_Button() {
  if (File_Exists(state_.paths.append_path)) Remove_File(state_.paths.append_path);
  // The transfer file of a command-line run is kept: it belongs to the
  // program that started this one, which may need it again.
  End(Close_Exit_Code());
}

void Program::Close_Box() {
  window_.Close_Help();
  End(Close_Exit_Code());
}

void Program::Remove_Unfinished_Work() const {
  const Work_Paths& paths = state_.paths;
  for (const std::string& path :
       {paths.work_path, Fresh_File::New_Name(paths.send_path), paths.text_copy_path})
    if (!path.empty() && File_Exists(path)) Remove_File(path);
}

void Program::Interrupt(int exit_code) {
  if (ended_) return;
  interrupted_ = true;
  interrupt_code_ = exit_code;
  if (activity_ == Activity::Idle) {
    Close_Button();
    return;
  }
  if (activity_ == Activity::Converting) stop_conversion_ = true;
  Request_Close(Pending_Close::Close_Button);
}

void Program::End_At_Once(int exit_code) {
  if (ended_) return;
  interrupted_ = true;
  state_.abort_requested = true;
  comm_.Close();
  if (activity_ == Activity::Converting) Remove_Unfinished_Work();
  if (!state_.paths.append_path.empty() && File_Exists(state_.paths.append_path))
    Remove_File(state_.paths.append_path);
  ended_ = true;
  exit_code_ = exit_code;
}

bool Program::Form_Close() {
  if (ended_) return true;
  if (activity_ != Activity::Idle) {
    Request_Close(Pending_Close::Close_Box);
    return false;
  }
  Close_Box();
  return true;
}

void Program::Request_Close(Pending_Close kind) {
  if (pending_close_ == Pending_Close::None) pending_close_ = kind;
  // A transfer stops at its next wait point, as after 送信中止.
  if (activity_ == Activity::Sending) state_.abort_requested = true;
}

void Program::Run_Pending_Close() {
  const Pending_Close kind = pending_close_;
  pending_close_ = Pending_Close::None;
  if (ended_ || kind == Pending_Close::None) return;
  if (kind == Pending_Close::Close_Button) {
    Close_Button();
  } else {
    Close_Box();
  }
}

}  // namespace korvend
