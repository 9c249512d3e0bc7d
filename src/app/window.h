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

struct Preview_Subject;  // app/preview.h

enum class Screen { First, Env, Send };

// The controls and components that the program addresses, by their names.
// Arrays of like controls carry their element index in the name. Each is
// glossed with what it is on the screen.
enum class Control {
  // first screen
  lbl_env1_0,    // summary "通信方式：": the chosen method (cmb_mode's text)
  lbl_env1_1,    // summary "ｼﾘｱﾙﾎﾟｰﾄ：": the chosen port (cmb_port's text)
  lbl_env1_2,    // summary "通信速度：": the line speed (cmb_speed's text, trimmed)
  lbl_env1_3,    // the transfer-file line: "送信ファイル名：" and the file, several lines
  lbl_result,    // the line after a transfer that succeeded, below lbl_env1_3, hidden until then
  cmd_mode,      // button 設定変更(&E): opens the settings screen
  cmd_text,      // button ﾃｷｽﾄﾃﾞｰﾀ変換(&T): converts a text file for sending
  chk_delcr,     // box "del-cr": the text conversion's line-break option
  p_text,        // panel naming the conversion step that runs, shown only then
  p_guage_text,  // the conversion's progress bar inside p_text
  help_0,        // button ﾍﾙﾌﾟ(&H) of the first screen
  cmd_trans_1,   // button 送信開始(&G), the default: sends the transfer file
  cmd_trans_0,   // button 閉じる, the cancel button: ends the program
  cmd_preview,   // button プレビュー(&P), also F5: the preview of what the next send takes
  // settings screen
  cmb_mode,      // list of the transfer methods (MODE)
  cmb_port,      // list of the serial ports (PORT), each with the device it opens
  cmd_port,      // button "…" beside cmb_port: assigns a device to the selected port
  lbl_speed,     // caption "通信速度" of cmb_speed
  cmb_speed,     // list of the cable's line speeds (SPEED)
  lbl_mode_opt,  // red note "光通信の時は通信速度は9600固定" in place of the speed list
  chk_ir,        // box "IRｺﾏﾝﾀﾞ利用", never shown: holds IR while the screen is open
  txt_File,      // text box with the transfer file's name (FILE)
  cmd_file,      // button 転送ﾌｧｲﾙ選択(&F): the file-open dialog
  chk_file,      // box "ﾌｧｲﾙ名固定": keep the file name (CHK_FILE)
  chk_csv,       // box "CSV形式ﾌｧｲﾙ": the transfer file is CSV (CHK_CSV)
  chk_title,     // box "ﾋﾞｭｰｱﾀｲﾄﾙ固定": keep a fixed viewer title (CHK_TITLE)
  txt_title,     // text box with the fixed viewer title, at most 18 bytes (TITLE)
  help_1,        // button ﾍﾙﾌﾟ(&H) of the settings screen
  cmd_save_0,    // button 設定保存(&S), the default: checks the port and saves
  cmd_save_1,    // button ｷｬﾝｾﾙ, the cancel button: leaves without saving
  // send screen
  s_send,     // send lamp, the left circle (red idle, cyan lit)
  s_receive,  // receive lamp, the right circle
  p_guage,    // the transfer's progress bar
  lbl_status,  // red "ザウルスを光通信で受信状態にして下さい" inside p_guage, until the Zaurus answers
  lbl_send,    // bytes sent so far, in the counter "送信済 n / m ﾊﾞｲﾄ"
  lbl_size,    // the work file's size in bytes, in the same counter
  lbl_ir,      // red "ＩＲコマンダー初期化中" while the IR commander is set up
  lbl_time,    // the time since the start, the time left and the rate, in lbl_ir's place
  cmd_cancel,  // button 送信中止, the cancel button: asks the transfer to stop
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
  // A caption of the CP932 `text` followed by the path `path` and the CP932
  // `tail` (empty: none). Where the whole does not fit the control, the path
  // is shortened in its middle ("…"); `text` and `tail` are shown whole.
  virtual void Set_Path_Caption(Control control, const std::string& text, const std::string& path,
                                const std::string& tail) = 0;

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

  // Opens a preview window of `subject` beside the main window (not modal;
  // several may be open) and returns at once.
  virtual void Show_Preview(const Preview_Subject& subject) = 0;

  // The help viewer: show the topic with a context number; close the viewer.
  virtual void Show_Help(int context) = 0;
  virtual void Close_Help() = 0;

  // Ends the program with `exit_code`, without the window's close request.
  // The caller returns at once after this call and does nothing more.
  virtual void End_Program(int exit_code) = 0;
};

}  // namespace korvend
