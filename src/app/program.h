// The program: its state for the whole run, the start-up sequence with the
// command line, the screen switches and the handlers of the main window.
//
// How it runs. The Qt window (src/ui) creates one Program with itself as the
// Window, its dialogs, the serial port and a clock, and calls Start_Up once
// before its event loop runs. From then on the window calls the handler of
// each user action (the `*_Click` members, the close request); the port calls
// the line-event handler. Everything happens on the window's one thread. The program reaches
// the window, the boxes and the port only through the interfaces it was given,
// so the tests run the same code with recorders.
//
// Run modes, decided by the command line:
//   interactive  - empty command line; the first screen with the settings;
//                  also a file named alone (Command_Line::open_file): that
//                  file is the transfer file of the run (Take_File);
//   settings     - "/ENV"; only the settings screen; leaving it ends the program;
//   send         - any other command line; "/F:" must name a file of the
//                  program directory; the first screen shows what is sent.
//
// Ending. The program ends through Window::End_Program with an exit code:
//   0 - a normal end (close button, close box, leaving settings mode) and,
//       in send mode, only the end that a successful transfer makes,
//   1 - a send-mode command line that cannot be run (no "/F:", no such file),
//       a file named alone that is not there ("■ファイル(…)が見つかりません",
//       its absolute path), or a send without a known transfer method,
//   2 - a run-time failure while the command line was applied, or another
//       instance holds the work directory (below),
//   3 - send mode closed (close button, close box) without the file
//       delivered: after a failed or cancelled transfer or conversion, before
//       any send, or during a transfer (which stops first),
//   4 - the window went away from outside (its display lost): End_At_Once,
//   128 + the signal's number - the system asked the program to end
//       (Interrupt; SIGINT 130, SIGTERM 143, SIGHUP 129; on Windows the
//       console's Ctrl+C 130, its other ends and the session's end 143).
// After a call of End_Program nothing else runs in the handler that made it.
//
// Ended from outside. Interrupt ends the program as the close button does,
// but quietly: no box is shown any more (Quiet_Dialogs, dialogs.h; the window
// closes those that are open), a running transfer stops as after 送信中止
// and the port is closed, a running conversion stops at its next wait point
// and its unfinished work files (korvend.tmp, KORVEND.DOW.new, KORVEND.$$$)
// are removed; KORVEND.DOW keeps what it held. End_At_Once does the same
// without waiting for anything, for a process that cannot run its window any
// more: it closes the port and removes the files at once.
//
// Files of a dead run. A start that takes the work directory's lock removes
// the unfinished work files that a run which died (killed, power lost) left
// there: korvend.tmp and KORVEND.DOW.new.
//
// One instance per work directory. Start_Up takes the lock of the work
// directory (KORVEND.LCK there, os::File_Lock), held until the Program ends
// or the process does. When another instance holds it, the program says so
// ("■別のKorvendがこのフォルダを使っています", the folder) and ends with 2
// before it touches a work file. Settings mode ("/ENV") uses no work file:
// it runs beside another instance and holds no lock. A lock file that cannot
// be made (a folder the program cannot write) leaves the run unguarded.
//
// Handing over. An interactive start (an empty line or a file named alone)
// that finds the lock held asks its hand-over (Set_Hand_Over) first to pass
// the file, or nothing, to the instance that holds it; when that instance
// took it, this one ends with 0 and no message. A start without a hand-over,
// or whose hand-over failed, says that the folder is in use, as above.
//
// One operation at a time. A conversion or a transfer runs inside the handler
// that started it and lets the window handle its events meanwhile, so the
// user can click again while it runs. The program then ignores every start of
// another operation (the send button, Enter, the text conversion, the
// settings screen); the help buttons and the cancel button work as always. A
// close request (the close button, the close box) is kept until the running
// operation has ended, and then ends the program; during a transfer it also
// asks the transfer to stop, as the cancel button does.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/env_screen.h"
#include "app/window.h"
#include "app/window_hosts.h"
#include "base/host.h"
#include "base/paths.h"
#include "base/platform.h"
#include "convert/encoding.h"
#include "link/comm.h"
#include "link/reply_timers.h"
#include "link/send_plan.h"
#include "settings/settings.h"

namespace korvend {

// What the work file send_path holds for the next send.
struct Work_File {
  enum class Holds {
    Nothing,         // nothing the next send may take as it is: it converts
                     // (CSV) or copies the transfer file first
    Prepared_Copy,   // a viewer-data copy of `source`, sent again without
                     // copying while the transfer file is still `source`
    Converted_Text,  // the text conversion of `source`, sent unchanged
  };
  Holds holds = Holds::Nothing;
  std::string source;  // the file copied or converted; empty for Nothing
  // How `source` was read: a prepared copy is sent again only while the file
  // is still to be read so.
  Encoding_Choice reading = Encoding_Choice::Auto;
};

// What the program is busy with.
enum class Activity { Idle, Converting, Sending };

// Exit codes of Window::End_Program (see above).
inline constexpr int kExit_Normal = 0;
inline constexpr int kExit_Refused = 1;
inline constexpr int kExit_Failure = 2;
inline constexpr int kExit_Not_Sent = 3;
inline constexpr int kExit_Window_Lost = 4;
// The exit code of an end that the system asked for with `signal_number`.
constexpr int Interrupted_Exit_Code(int signal_number) { return 128 + signal_number; }

// Help context numbers of the two screens and the help file's name.
inline constexpr int kHelp_First = 1000;
inline constexpr int kHelp_Env = 3000;
inline constexpr const char* kHelp_File = "korvend.hlp";

// The list items, in list order, CP932.
std::vector<std::string> Mode_Items();
std::vector<std::string> Port_Items();
std::vector<std::string> Speed_Items();

class Program {
 public:
  // Installs the program's line-event handler as the port's OnComm.
  Program(Window& window, Dialogs& dialogs, Comm_Port& comm, Clock& clock);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // How the sources are read (convert/encoding.h). The --encoding option's
  // choice (Command_Line::encoding, or this before the Start_Up that takes
  // the line as text), kept for the whole run, decides for every file
  // ("auto" included). Without it, each file is read as the preview
  // window last remembered for its path in the settings directory
  // (app/readings.h, looked up afresh at every conversion, copy and file
  // line), else by the automatic judgement.
  void Set_Encoding_Choice(Encoding_Choice choice) { cmd_.encoding = choice; }
  // The sheet of a workbook to send (--sheet, app/workbook.h): its name or
  // 1-based number as typed (Command_Line::sheet, or this before the
  // Start_Up that takes the line as text), for the whole run and every file;
  // the window then asks for no sheet.
  void Set_Sheet_Choice(std::string sheet) { cmd_.sheet = std::move(sheet); }
  // The machine's serial devices and the ports' assignments, for the
  // settings screen's port list and its assign button (env_screen.h); kept
  // by reference. Without it the list shows the bare port names.
  void Set_Port_Devices(Port_Devices& devices) { env_.Set_Port_Devices(&devices); }
  const std::optional<std::string>& Sheet_Choice() const { return cmd_.sheet; }
  // The sheet that a send of the workbook `file` takes, as Chosen_Sheet
  // reads it: --sheet; else the sheet picked for that file in this run;
  // else nothing, the first visible sheet.
  //
  // Picking. Without --sheet, a workbook with more than one visible sheet
  // asks which one (Dialogs::Choose_Sheet, the visible sheets, the one the
  // send would take preselected) when it is chosen on the settings screen,
  // and when a send starts with no sheet picked for it yet. The pick is
  // kept for the file for the rest of the run; cancelling keeps what was
  // picked before (on the settings screen) or cancels the send, silently.
  // A workbook with one visible sheet, or one that cannot be read (the
  // conversion says why), asks nothing.
  std::optional<std::string> Sheet_For(const std::string& file) const;

  // The start-up sequence: `app_dir` is the program's directory (home of the
  // work files), `win_dir` the settings directory, both as the system gives
  // them (base/platform.h), `command_line` the run's parsed command line
  // (app/command_line.h), kept for the whole run: every later step reads it.
  // The "/F:" name is looked up in the system's form; titles and messages
  // take the command line's CP932 form. Loads (or creates) the settings file,
  // removes a leftover KORVEND.STS, fills the lists and ends with Apply_Cmd.
  // A settings file that cannot be created or read is reported in a message;
  // the run goes on with the settings in memory. A file named alone
  // (Command_Line::open_file) that is not there ends the start first, with
  // Open_File_Missing_Message and kExit_Refused; one that is there becomes
  // the transfer file (Take_File) before the first screen shows.
  void Start_Up(const std::string& app_dir, const std::string& win_dir, Command_Line command_line);
  // The same with the command line as text (the arguments joined by blanks,
  // as the system gives them), parsed here (Parse_Command_Line); the
  // --encoding and --sheet choices are those set before.
  void Start_Up(const std::string& app_dir, const std::string& win_dir, const std::string& command_line);

  // Passes this start's file (nothing for an empty command line) to the
  // instance that holds the work directory; true when that instance
  // answered that it has it. It must not wait long (the window's code bounds
  // its waits). Set before Start_Up.
  using Hand_Over = std::function<bool(const std::optional<std::string>& file)>;
  void Set_Hand_Over(Hand_Over hand_over) { hand_over_ = std::move(hand_over); }
  // True while this instance can take files handed over by another start:
  // an interactive run that holds the work directory and has not ended.
  bool Takes_Handed_Files() const { return !ended_ && !cmd_.given && work_lock_.Holds(); }

  // A file from the desktop (the file named alone on the command line, a
  // file dropped on the window, a file handed over by a second start)
  // becomes the transfer file for this run, as if chosen on the settings
  // screen: the CSV box ticked for a name that ends in ".csv" (any case) and
  // cleared for any other (a workbook is a workbook by its content, the rest
  // is viewer data); KORVEND.INI is written only by a later Save. A text
  // conversion's result waiting to be sent is let go, and the first screen's
  // file line shows the file. Nothing is sent. False, and nothing changes,
  // when `path` (system form) is no regular file, or while the program
  // cannot take one: a command-line run, a conversion or transfer running,
  // the settings screen open, the program ended.
  bool Take_File(const std::string& path);

  // Applies the command line to the window: settings mode shows the settings
  // screen; send mode checks "/F:" (ending the program with a message when it
  // names no file), puts the file it found in cfg_file and shows "/OP15" or
  // "/OPT" in the method list; then the first screen shows the summary with the focus on the send
  // button. Any run-time failure gives the fatal-error message and ends.
  void Apply_Cmd();

  // The screen switches and the timer stop: Stop_Timers stops the reply
  // timers (Timers()), which the transfer runs. Show_Env opens the settings
  // screen (env_screen.h) on a copy of the settings.
  void Show_First();
  void Show_Env();
  void Show_Send();
  void Stop_Timers();

  // The start of the summary line of the transfer file: "送信ファイル名："
  // with the CSV and fixed marks; cfg_file follows it.
  std::string Transfer_File_Head() const;
  // Shows the file line of the first screen: what the next send takes. While
  // a text conversion is what it sends, "転送テキストデータファイル名：" and
  // the text file; otherwise Transfer_File_Head and cfg_file. The path shows
  // as well as the screen can (Window::Set_Path_Caption). A file that is
  // read converted gets its encoding in front of the path, as
  // "（UTF-8 → シフトJIS）"; a Shift-JIS file nothing. A workbook gets no
  // encoding and no CSV mark (it is always converted) but the sheet that is sent after the path, "売上.xlsx［4月］"
  // (Sheet_Mark_Text, Sheet_For); the window shortens the path, not the
  // sheet, where the line would not fit. The encoding is what
  // the file's reading (Set_Encoding_Choice) gives at the time the line is
  // shown.
  void Show_File_Line();

  // Handlers of the user's actions.
  void cmd_mode_Click();
  void cmd_file_Click();
  void chk_csv_Click();    // reads the box's new state from the window
  void chk_title_Click();  // reads the box's new state from the window
  void cmb_mode_Click();   // the optical rule
  void help_Click(int index);
  void cmd_save_Click(int index);
  void cmd_port_Click();  // assigns a device to the selected port (Env_Screen::cmd_port_Click)
  void cmd_cancel_Click();
  // Index 0 closes: KORVEND.CLP is deleted, the transfer file is kept, the
  // program ends.
  // Index 1 sends (send_workflow.cpp). Unless the text conversion has just
  // written send_path, the transfer file is checked first (missing: message,
  // settings screen), then CSV data is converted under its title ("/T:", the
  // fixed title, or the title prompt) and other data copied to send_path
  // after the viewer-data test (failed: message, settings screen). The send
  // screen shows the transfer by its send plan (app/send_plan.h), made then:
  // the method of "/OP15", "/OPT" or the setting (neither 0 nor 1: message,
  // the program ends). Success deletes
  // send_path and ends a command-line run, or shows the first screen; a
  // failure adds "■データを最後まで送信できませんでした" and keeps send_path
  // as it was prepared for the next press.
  void cmd_trans_Click(int index);
  // The preview (the button プレビュー or F5 on the first screen): what the
  // next send takes, as it would take it, in a preview window
  // (Window::Show_Preview): the transfer file with the CSV tick or /CSV,
  // the title of "/T:" or the fixed title (else none: the send asks for
  // it), the file's reading (Reading_Of) and the workbook's sheet
  // (Sheet_For); after a text conversion the converted text that the send
  // takes unchanged. No transfer file, or one that is not there:
  // No_Preview_File_Message. Ignored while an operation runs.
  void cmd_preview_Click();
  // The text conversion: a text file picked in a dialog (opened in the
  // folder last used, app/last_folder.h) becomes the viewer data at
  // send_path, sent unchanged by the next send.
  void cmd_text_Click();
  // The window's close request. False when the program goes on for now: an
  // operation is running and the window closes once it has ended.
  bool Form_Close();

  // The system asks the program to end (a signal, the console's Ctrl+C):
  // see "Ended from outside" above. Ends with `exit_code` at once when
  // idle, else once the running operation has stopped. Ignored after the end.
  void Interrupt(int exit_code);
  // The same at once, from wherever the process is (even inside a transfer
  // or a conversion further up the stack), without the window: the port
  // closed, the unfinished work files and KORVEND.CLP removed, Ended() and
  // Exit_Code() set; Window::End_Program is not called. For an exit that the
  // window's system makes (its display lost) and the session's end.
  void End_At_Once(int exit_code);

  // The serial port's line event (OnComm): six codes are shown as a code
  // word in a message box, the others are ignored. The program installs this
  // as the port's OnComm handler.
  void Comm1_OnComm(int comm_event);

  Activity Busy() const { return activity_; }
  bool Ended() const { return ended_; }
  int Exit_Code() const { return exit_code_; }

  // What the program holds for the run, read-only. Cfg() is the nine
  // settings in memory; while the settings screen is open, the screen's
  // working copy (what leaving it by Cancel puts in force). A command-line
  // run holds CHK_FILE, CHK_TITLE and CHK_CSV as 0 in memory (the file keeps
  // them): it decides file, title and CSV by its switches alone. Cmd() is
  // the parsed command line; Cmdline_Title() the value of "/T:", empty
  // without it.
  const Settings& Cfg() const { return env_.Is_Open() ? env_.Edited() : state_.settings; }
  const Work_Paths& Paths() const { return state_.paths; }
  const Command_Line& Cmd() const { return cmd_; }
  bool Run_From_Cmdline() const { return cmd_.given; }
  std::string Cmdline_Title() const { return cmd_.title.value_or(std::string()); }
  bool Abort_Requested() const { return state_.abort_requested; }
  const Work_File& Work() const { return state_.work; }
  // The two flags by their names: send_path holds a prepared viewer-data
  // copy; send_path was made by the text conversion.
  bool Send_File_Ready() const { return state_.work.holds == Work_File::Holds::Prepared_Copy; }
  bool Text_Converted() const { return state_.work.holds == Work_File::Holds::Converted_Text; }
  // The reply timers tim_syn and tim_ack with their flags syn_timeout and
  // ack_timeout: the transfer starts them and lets them tick on its clock.
  Reply_Timers& Timers() { return state_.timers; }

 private:
  struct State {
    Settings settings;  // the nine cfg_* settings, held in memory for the run
    // The settings as KORVEND.INI held them when this copy last read or
    // saved it: a save writes what differs from them (Save_Env_Changes).
    Settings file_settings;
    Work_Paths paths;   // app_dir, win_dir, ini_path, send_path, ..., work_path

    bool abort_requested = false;  // the user asked the running transfer to stop
    Work_File work;                // what send_path holds
    std::map<std::string, std::string> picked_sheets;  // workbook file -> sheet name (UTF-8) picked
    Reply_Timers timers;
  };

  enum class Pending_Close { None, Close_Button, Close_Box };
  class Activity_Scope;

  void Close_Button();
  void Close_Box();
  // The code of a close now: interrupted, send mode (kExit_Not_Sent), or 0.
  int Close_Exit_Code() const;
  // Removes what an unfinished conversion leaves (see above).
  void Remove_Unfinished_Work() const;
  void Request_Close(Pending_Close kind);
  void Run_Pending_Close();

  // The send workflow (send_workflow.cpp).
  void Send();
  bool Prepare_Send_File();
  bool Ask_Csv_Title(std::string& title);
  // Send mode: the notice of the source's reading (Source_Notice:
  // replacements, NUL bytes) as a question, OK or Cancel (Dialogs::Confirm);
  // true for OK or when there is nothing to tell, false after Cancel.
  bool Source_Accepted(const Source_Encoding& read_as);
  // The sheet chooser for the workbook `file` (see Sheet_For): false when
  // the user cancelled it, true when a sheet was picked or none was asked.
  bool Ask_Sheet(const std::string& file);
  std::string Sheet_Mark(const std::string& file) const;
  void Transfer();
  // The preview's estimate (Estimate_Transfer, app/preview.h) of the work
  // file's transfer by `plan`'s method in seconds; below 0 when it cannot be
  // made.
  double Send_Estimate_Seconds(const Send_Plan& plan) const;
  void Conv_Text();

  void Apply_Cmd_Steps();
  // How `path` is read now (Set_Encoding_Choice).
  Encoding_Choice Reading_Of(const std::string& path) const;
  std::string Encoding_Mark(const std::string& path) const;
  void Leave_Env(const Settings& handed_back);
  // A title prompt (Input_Box) asked again, after Title_Unfit_Message, until
  // its answer fits (Title_Fits) or is empty (cancelled); proposing what
  // fits of the refused answer (Title_Kept), so the user sees what is kept.
  std::string Ask_Title(const std::string& prompt, const std::string& caption, const std::string& proposed);
  bool Settings_Mode() const;
  void End(int exit_code);

  Window& window_;
  // Set by Interrupt: no box any more, a conversion stops at its next wait.
  bool interrupted_ = false;
  bool stop_conversion_ = false;
  int interrupt_code_ = 0;
  Quiet_Dialogs quiet_dialogs_;
  Dialogs& dialogs_;  // quiet_dialogs_
  Comm_Port& comm_;
  Clock& clock_;
  // What the long operations see of the window (window_hosts.h): the
  // conversions the first screen's progress panel, the transfer the send
  // screen; both handle the window's events at most every 5 ms.
  Event_Pacer pacer_{clock_};
  Window_Conv_Host conv_host_{window_, dialogs_, pacer_, &stop_conversion_};
  Window_Link_Host link_host_{window_, dialogs_, pacer_};
  Env_Screen env_{window_, dialogs_, comm_, conv_host_};
  os::File_Lock work_lock_;  // held while this program uses the work directory
  State state_;
  Activity activity_ = Activity::Idle;
  Command_Line cmd_;  // the run's command line, parsed at start-up
  Hand_Over hand_over_;
  Pending_Close pending_close_ = Pending_Close::None;
  bool ended_ = false;
  int exit_code_ = 0;
  bool result_shown_ = false;  // lbl_result tells of the last transfer's success
};

}  // namespace korvend
