// The program: its state for the whole run, the start-up sequence with the
// command line, the screen switches and the handlers of the main window.
//
// How it runs. The Qt window (src/ui) creates one Program with itself as the
// Window, its dialogs, the serial port and a clock, and calls Start_Up once
// before its event loop runs. From then on the window calls the handler of
// each user action (the `*_Click` members, the timer ticks, the close
// request); everything happens on the window's one thread. The program reaches
// the window, the boxes and the port only through the interfaces it was given,
// so the tests run the same code with recorders.
//
// Run modes, decided by the command line:
//   interactive  - empty command line; the first screen with the settings;
//   settings     - "/ENV"; only the settings screen; leaving it ends the program;
//   send         - any other command line; "/F:" must name a file of the
//                  program directory; the first screen shows what is sent.
//
// Ending. The program ends through Window::End_Program with an exit code:
//   0 - a normal end (close button, close box, leaving settings mode),
//   1 - a send-mode command line that cannot be run (no "/F:", no such file),
//   2 - a run-time failure while the command line was applied.
// After a call of End_Program nothing else runs in the handler that made it.
#pragma once

#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/window.h"
#include "base/host.h"
#include "base/paths.h"
#include "link/comm.h"
#include "settings/settings.h"

namespace korvend {

struct Program_State {
  Settings settings;  // the nine cfg_* settings, held in memory for the run
  Work_Paths paths;   // app_dir, win_dir, ini_path, send_path, ..., work_path

  std::string command_line;       // CP932, as the program was started
  bool run_from_cmdline = false;  // the command line is not empty
  std::string cmdline_title;      // the value of "/T:", empty without it

  bool abort_requested = false;  // the user asked the running transfer to stop
  bool send_file_ready = false;  // send_path holds a prepared viewer-data copy
  bool text_converted = false;   // send_path was made by the text conversion
  bool syn_timeout = false;      // the wait for SYN ran out (tim_syn ticked)
  bool ack_timeout = false;      // the wait for ACK ran out (tim_ack ticked)
};

// Exit codes of Window::End_Program (see above).
inline constexpr int kExitNormal = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitFailure = 2;

// Help context numbers of the two screens and the help file's name.
inline constexpr int kHelpFirst = 1000;
inline constexpr int kHelpEnv = 3000;
inline constexpr const char* kHelpFile = "korvend.hlp";

// The list items, in list order, CP932.
std::vector<std::string> Mode_Items();
std::vector<std::string> Port_Items();
std::vector<std::string> Speed_Items();

// The filter of the transfer-file dialog.
extern const char* const kTransferFileFilter;

class Program {
 public:
  Program(Window& window, Dialogs& dialogs, Comm_Port& comm, Clock& clock);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Program_State state;

  // The start-up sequence: `app_dir` is the program's directory (home of the
  // work files), `win_dir` the settings directory, `command_line` the
  // arguments joined by blanks (CP932). Loads (or creates) the settings file,
  // removes a leftover KORVEND.STS, fills the lists and ends with Apply_Cmd.
  // A settings file that cannot be created or read is reported in a message;
  // the run goes on with the settings in memory.
  void Start_Up(const std::string& app_dir, const std::string& win_dir, const std::string& command_line);

  // Applies the command line to the window: settings mode shows the settings
  // screen; send mode checks "/F:" (ending the program with a message when it
  // names no file), takes "/T:" and shows "/OP15" or "/OPT" in the method
  // list; then the first screen shows the summary with the focus on the send
  // button. Any run-time failure gives the fatal-error message and ends.
  void Apply_Cmd();

  // The screen switches and the timer stop.
  void Show_First();
  void Show_Env();
  void Show_Send();
  void Stop_Timers();

  // The summary line of the transfer file: "送信ファイル名：" with the CSV and
  // fixed marks and cfg_file.
  std::string Transfer_File_Line() const;

  // Handlers of the user's actions.
  void cmd_mode_Click();
  void cmd_file_Click();
  void chk_csv_Click();    // reads the box's new state from the window
  void chk_title_Click();  // reads the box's new state from the window
  void cmb_mode_Click();   // the optical rule
  void help_Click(int index);
  void cmd_save_Click(int index);
  void cmd_cancel_Click();
  void cmd_trans_Click(int index);
  void cmd_text_Click();
  void tim_syn_Tick();
  void tim_ack_Tick();
  void Form_Close();

  // What the core's long operations need from the window: event processing,
  // at most every few milliseconds, and message boxes.
  Ui_Host& Host() { return host_; }

  bool Ended() const { return ended_; }
  int Exit_Code() const { return exit_code_; }

 private:
  class Host_Adapter final : public Ui_Host {
   public:
    explicit Host_Adapter(Program& program) : program_(program) {}
    void Process_Events() override;
    void Show_Message(const std::string& text) override;

   private:
    Program& program_;
    long long last_ms_ = -1000;
  };

  void Apply_Cmd_Steps();
  void Save();
  void Cancel();
  void Leave_Env();
  bool Settings_Mode() const;
  void Select_Entry(Control list, int index, int count);
  bool Set_Box(Control box, bool ticked);  // true when the state changed
  void End(int exit_code);

  Window& window_;
  Dialogs& dialogs_;
  Comm_Port& comm_;
  Clock& clock_;
  Host_Adapter host_{*this};
  bool ended_ = false;
  int exit_code_ = 0;
};

}  // namespace korvend
