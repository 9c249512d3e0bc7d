#include "app/program.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#include "app/command_line.h"
#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "link/line_events.h"
#include "link/setup.h"

namespace korvend {
namespace {

// Codes of the fatal-error message, in the classic numbering of run-time
// errors: what a user or a support desk would look up.
constexpr int kCodeInvalidCall = 5;
constexpr int kCodeOutOfMemory = 7;
constexpr int kCodeFileAccess = 75;

constexpr const char* kMsgNoFileSwitch =
    "■送信するファイル名が指定されていません\n送信プログラムを終了します";
constexpr const char* kMsgNoSuchFile = "■指定されたファイルが存在しません\n送信プログラムを終了します";
constexpr const char* kMsgNoTitle =
    "■タイトルが入力されていません\nタイトル固定を設定している場合はファイル名を入力して下さい";

// A transfer file must have a CP932 name: KORVEND.INI holds it as CP932.
std::string Name_Not_Cp932_Message(const std::string& path) {
  return "■このファイルは転送ファイルに指定できません\n"
         "ファイル名かフォルダ名にシフトＪＩＳで書けない文字があります\n" +
         Path_Text(path);
}

std::string Fatal_Message(int code, const std::string& upper_line) {
  return "エラーが発生しています\nエラーコード：" + Num_Text(code) + "\nエラー情報：" + upper_line +
         "\n継続不可能なエラーのため終了します";
}

std::string Env_Read_Failure_Message(const std::string& ini_path, const std::string& os_error) {
  return "■設定ファイルを読み込めません\n" + Path_Text(ini_path) + "\n" + os_error;
}

std::string Without_Trailing_Separator(std::string dir) {
  if (!dir.empty() && (dir.back() == Path_Separator() || dir.back() == '\\')) dir.pop_back();
  return dir;
}

std::int16_t Tick_Value(bool ticked) { return ticked ? -1 : 0; }

}  // namespace

const char* const kTransferFileFilter =
    "Text File (*.CSV;*.TXT;*.QVX)|*.CSV;*.TXT;*.QVX|All Files (*.*)|*.*|";

std::vector<std::string> Mode_Items() { return {"ｵﾌﾟｼｮﾝﾎﾟｰﾄ15", "光通信"}; }
std::vector<std::string> Port_Items() { return {"COM1", "COM2", "COM3", "COM4"}; }
std::vector<std::string> Speed_Items() {
  return {"  300", "  600", " 1200", " 2400", " 4800", " 9600", "19200"};
}

Program::Program(Window& window, Dialogs& dialogs, Comm_Port& comm, Clock& clock)
    : window_(window), dialogs_(dialogs), comm_(comm), clock_(clock) {
  comm_.OnComm = [this](int code) { Comm1_OnComm(code); };
}

Program::~Program() { comm_.OnComm = nullptr; }

void Program::Comm1_OnComm(int comm_event) { On_Line_Event(comm_event, conv_host_); }

void Program::End(int exit_code) {
  ended_ = true;
  exit_code_ = exit_code;
  window_.End_Program(exit_code);
}

bool Program::Settings_Mode() const {
  return state.run_from_cmdline && Has_Switch(Upper_Ascii(state.command_line), kSwitchEnv);
}

void Program::Select_Entry(Control list, int index, int count) {
  // A settings file may hold a position that the list does not have: the
  // list then shows no entry, and the setting stays as it was read.
  window_.Select(list, index >= 0 && index < count ? index : -1);
}

bool Program::Set_Box(Control box, bool ticked) {
  if (window_.Checked(box) == ticked) return false;
  window_.Set_Checked(box, ticked);
  return true;
}

void Program::Start_Up(const std::string& app_dir, const std::string& win_dir,
                       const std::string& command_line) {
  state = Program_State{};
  state.command_line = os::Cp932_Text(command_line);
  state.cmdline_native = command_line;

  // The directories and the work files.
  state.paths = Make_Work_Paths(Without_Trailing_Separator(app_dir), Without_Trailing_Separator(win_dir));
  const Work_Paths& paths = state.paths;

  // The settings: read, or created with the defaults on a first start.
  const bool ini_exists = File_Exists(paths.ini_path);
  std::string os_error;
  if (!Load_Env(state.settings, paths.ini_path, ini_exists ? 1 : 0, &os_error)) {
    dialogs_.Message(ini_exists ? Env_Read_Failure_Message(paths.ini_path, os_error)
                                : Env_Write_Failure_Message(paths.ini_path, os_error));
  }

  if (File_Exists(paths.leftover_path)) Remove_File(paths.leftover_path);

  state.abort_requested = false;
  state.send_file_ready = false;

  state.run_from_cmdline = !command_line.empty();
  if (state.run_from_cmdline) {
    // Command-line runs decide CSV and title by their switches only, and
    // offer no text conversion. The file is not written.
    state.settings.cfg_chk_csv = 0;
    state.settings.cfg_chk_file = 0;
    state.settings.cfg_chk_title = 0;
    window_.Set_Visible(Control::cmd_text, false);
    window_.Set_Visible(Control::chk_delcr, false);
  }

  window_.Centre();

  const Settings& cfg = state.settings;
  window_.Fill_List(Control::cmb_port, Port_Items());
  Select_Entry(Control::cmb_port, cfg.cfg_port, kPortCount);
  window_.Fill_List(Control::cmb_speed, Speed_Items());
  Select_Entry(Control::cmb_speed, cfg.cfg_speed, kSpeedCount);
  window_.Fill_List(Control::cmb_mode, Mode_Items());
  Select_Entry(Control::cmb_mode, cfg.cfg_mode, kModeCount);
  Optical_Rule();

  Apply_Cmd();
}

void Program::Apply_Cmd() {
  try {
    Apply_Cmd_Steps();
  } catch (const std::bad_alloc&) {
    dialogs_.Message(Fatal_Message(kCodeOutOfMemory, Upper_Ascii(state.command_line)));
    End(kExitFailure);
  } catch (const std::filesystem::filesystem_error&) {
    dialogs_.Message(Fatal_Message(kCodeFileAccess, Upper_Ascii(state.command_line)));
    End(kExitFailure);
  } catch (const std::exception&) {
    dialogs_.Message(Fatal_Message(kCodeInvalidCall, Upper_Ascii(state.command_line)));
    End(kExitFailure);
  }
}

void Program::Apply_Cmd_Steps() {
  const std::string line = Upper_Ascii(state.command_line);

  if (Has_Switch(line, kSwitchEnv)) {
    Show_Env();
    window_.Show_Window();
    window_.Process_Events();
    return;
  }

  Settings& cfg = state.settings;
  if (state.run_from_cmdline) {
    // The name as the system spells it; upper-cased like the rest of the line.
    const auto file_value = Switch_Value(Upper_Ascii_Name(state.cmdline_native), kSwitchFile);
    if (!file_value) {
      dialogs_.Message(kMsgNoFileSwitch);
      window_.Close_Help();
      End(kExitRefused);
      return;
    }
    // Only the name counts: the file is always taken from the program directory.
    const std::string name = File_Name_Part(*file_value);
    const auto found = Find_Program_File(state.paths.app_dir, name);
    if (!found) {
      dialogs_.Message(kMsgNoSuchFile);
      window_.Close_Help();
      End(kExitRefused);
      return;
    }
    cfg.cfg_file = *found;  // the name as the file system spells it
    if (os::Has_Short_Names() && Names_Program_Files(cfg.cfg_file)) {
      cfg.cfg_file = Short_Program_Files_Name(cfg.cfg_file);
    }
    if (const auto title = Switch_Value(line, kSwitchTitle)) state.cmdline_title = *title;
    if (Has_Switch(line, kSwitchOp15)) {
      window_.Select(Control::cmb_mode, 0);
      Optical_Rule();
    } else if (Has_Switch(line, kSwitchOpt)) {
      window_.Select(Control::cmb_mode, 1);
      Optical_Rule();
    }
  }

  window_.Set_Caption(Control::lbl_env1_0, Trim_Blanks(window_.Selected_Text(Control::cmb_mode)));
  window_.Set_Caption(Control::lbl_env1_1, Trim_Blanks(window_.Selected_Text(Control::cmb_port)));
  window_.Set_Caption(Control::lbl_env1_2, Trim_Blanks(window_.Selected_Text(Control::cmb_speed)));
  Show_Transfer_File_Line();

  Show_First();
  window_.Show_Window();
  window_.Process_Events();
  window_.Set_Focus(Control::cmd_trans_1);
}

std::string Program::Transfer_File_Head() const {
  std::string text = "送信ファイル名：";
  if (state.settings.cfg_chk_csv != 0) text += "（ＣＳＶ）";
  if (state.settings.cfg_chk_file != 0) text += "（固定）";
  return text;
}

void Program::Show_Transfer_File_Line() {
  window_.Set_Path_Caption(Control::lbl_env1_3, Transfer_File_Head(), state.settings.cfg_file);
}

void Program::Show_First() {
  Stop_Timers();
  window_.Show_Screen(Screen::First);
  window_.Set_Cancel_Button(Control::cmd_trans_0);
  window_.Set_Default_Button(Control::cmd_trans_1);
}

void Program::Show_Env() {
  window_.Show_Screen(Screen::Env);
  window_.Set_Default_Button(Control::cmd_save_0);
  window_.Set_Cancel_Button(Control::cmd_save_1);

  Settings& cfg = state.settings;
  Set_Box(Control::chk_file, cfg.cfg_chk_file != 0);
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
    window_.Set_Text(Control::txt_title, "");
    cfg.cfg_title.clear();
    window_.Set_Checked(Control::chk_title, false);
    window_.Set_Visible(Control::chk_title, false);
    window_.Set_Visible(Control::txt_title, false);
  }

  const bool file_controls = !state.run_from_cmdline;
  window_.Set_Visible(Control::txt_File, file_controls);
  window_.Set_Visible(Control::cmd_file, file_controls);
  window_.Set_Visible(Control::chk_file, file_controls);
  window_.Set_Visible(Control::chk_csv, file_controls);
}

void Program::Show_Send() {
  window_.Show_Screen(Screen::Send);
  window_.Set_Default_Button(std::nullopt);
  window_.Set_Cancel_Button(Control::cmd_cancel);
}

void Program::Stop_Timers() { state.timers.Stop_Timers(); }

void Program::cmd_mode_Click() {
  if (activity_ != Activity::Idle) return;
  Show_Env();
}

void Program::cmd_file_Click() {
  if (activity_ != Activity::Idle) return;
  const auto chosen = dialogs_.Open_File("ファイルの指定", kTransferFileFilter);
  if (!chosen) return;
  if (!os::Path_To_Cp932(*chosen)) {
    dialogs_.Message(Name_Not_Cp932_Message(*chosen));
    return;
  }
  window_.Set_Text(Control::txt_File, *chosen);
  state.text_converted = false;
}

void Program::chk_csv_Click() {
  if (activity_ == Activity::Idle) Csv_Box_Changed();
}

void Program::Csv_Box_Changed() {
  if (window_.Checked(Control::chk_csv)) {
    window_.Set_Visible(Control::chk_title, true);
    window_.Set_Visible(Control::txt_title, true);
  } else {
    window_.Set_Visible(Control::chk_title, false);
    window_.Set_Visible(Control::txt_title, false);
    state.settings.cfg_chk_title = 0;
    state.settings.cfg_title.clear();
  }
}

void Program::chk_title_Click() {
  if (activity_ == Activity::Idle) Title_Box_Changed();
}

void Program::Title_Box_Changed() {
  if (!window_.Checked(Control::chk_title)) window_.Set_Text(Control::txt_title, "");
}

void Program::cmb_mode_Click() {
  if (activity_ == Activity::Idle) Optical_Rule();
}

void Program::Optical_Rule() {
  if (window_.Selected(Control::cmb_mode) == 1) {
    window_.Select(Control::cmb_speed, 5);
    window_.Set_Visible(Control::cmb_speed, false);
    window_.Set_Visible(Control::lbl_speed, false);
    window_.Set_Visible(Control::lbl_mode_opt, true);
  } else {
    window_.Set_Visible(Control::cmb_speed, true);
    window_.Set_Visible(Control::lbl_speed, true);
    window_.Set_Visible(Control::lbl_mode_opt, false);
    window_.Set_Visible(Control::chk_ir, false);
  }
}

void Program::help_Click(int index) { window_.Show_Help(index == 0 ? kHelpFirst : kHelpEnv); }

void Program::cmd_save_Click(int index) {
  if (activity_ != Activity::Idle) return;
  if (index == 0) {
    Save();
  } else {
    Cancel();
  }
}

void Program::Save() {
  Settings& cfg = state.settings;
  cfg.cfg_mode = static_cast<std::int16_t>(window_.Selected(Control::cmb_mode));
  cfg.cfg_port = static_cast<std::int16_t>(window_.Selected(Control::cmb_port));
  cfg.cfg_speed = static_cast<std::int16_t>(window_.Selected(Control::cmb_speed));

  if (!Check_Port(comm_, window_.Selected(Control::cmb_port), window_.Selected(Control::cmb_speed),
                  conv_host_)) {
    return;
  }

  // A name typed into the box is held to the rule of the file dialog.
  const std::string file = window_.Text(Control::txt_File);
  if (!os::Path_To_Cp932(file)) {
    dialogs_.Message(Name_Not_Cp932_Message(file));
    window_.Set_Focus(Control::txt_File);
    return;
  }

  cfg.cfg_chk_file = Tick_Value(window_.Checked(Control::chk_file));
  cfg.cfg_file = file;
  cfg.cfg_chk_csv = Tick_Value(window_.Checked(Control::chk_csv));
  cfg.cfg_chk_title = Tick_Value(window_.Checked(Control::chk_title));

  if (window_.Checked(Control::chk_title) && Trim_Blanks(window_.Text(Control::txt_title)).empty()) {
    dialogs_.Message(kMsgNoTitle);
    window_.Set_Focus(Control::txt_title);
    return;
  }

  cfg.cfg_title = window_.Text(Control::txt_title);
  cfg.cfg_ir = Tick_Value(window_.Checked(Control::chk_ir));

  std::string os_error;
  if (!Save_Env(cfg, state.paths.ini_path, &os_error)) {
    // The screen stays open: the user can try again or cancel.
    dialogs_.Message(Env_Write_Failure_Message(state.paths.ini_path, os_error));
    return;
  }
  Leave_Env();
}

void Program::Cancel() {
  const Settings& cfg = state.settings;
  Select_Entry(Control::cmb_port, cfg.cfg_port, kPortCount);
  Select_Entry(Control::cmb_speed, cfg.cfg_speed, kSpeedCount);
  Select_Entry(Control::cmb_mode, cfg.cfg_mode, kModeCount);
  Optical_Rule();
  Leave_Env();
}

void Program::Leave_Env() {
  if (Settings_Mode()) {
    End(kExitNormal);
    return;
  }
  Show_First();
  Apply_Cmd();
}

void Program::cmd_cancel_Click() { state.abort_requested = true; }

void Program::Close_Button() {
  if (File_Exists(state.paths.append_path)) Remove_File(state.paths.append_path);
  // The transfer file of a command-line run is kept: it belongs to the
  // program that started this one, which may need it again.
  End(kExitNormal);
}

void Program::Close_Box() {
  window_.Close_Help();
  End(kExitNormal);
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
  if (activity_ == Activity::Sending) state.abort_requested = true;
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
