// The first screen's two long operations: the send button (the checks, the
// CSV title, the conversion or preparation of the work file, the transfer
// and what follows it) and the text conversion.
//
// The work file send_path holds what the next send transfers; Work_File
// (program.h) says which of the three cases it is: a converted text, sent
// unchanged; a prepared copy of a viewer-data file, sent again while the
// transfer file stays the same; or nothing the send may take as it is.
//
// The program is busy (Activity) for exactly as long as one of the two
// phases runs, each marked by its own scope: converting or copying the
// transfer file, then the transfer.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/command_line.h"
#include "app/last_folder.h"
#include "app/messages.h"
#include "app/preview.h"
#include "app/program.h"
#include "app/readings.h"
#include "app/send_plan.h"
#include "app/workbook.h"
#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "convert/csv_conv.h"
#include "convert/messages.h"
#include "convert/send_prep.h"
#include "convert/text_conv.h"
#include "link/messages.h"
#include "link/protocol.h"

namespace korvend {
namespace {

}  // namespace

// Marks the program busy for the lifetime of the scope.
class Program::Activity_Scope {
 public:
  Activity_Scope(Program& program, Activity activity) : program_(program) { program_.activity_ = activity; }
  ~Activity_Scope() { program_.activity_ = Activity::Idle; }
  Activity_Scope(const Activity_Scope&) = delete;
  Activity_Scope& operator=(const Activity_Scope&) = delete;

 private:
  Program& program_;
};

void Program::cmd_trans_Click(int index) {
  if (ended_) return;
  if (activity_ != Activity::Idle) {
    // A second start while one runs is ignored; a close waits for its end.
    if (index == 0) Request_Close(Pending_Close::Close_Button);
    return;
  }
  state_.abort_requested = false;
  if (index == 0) {
    Close_Button();
    return;
  }
  try {
    Send();
  } catch (const Conversion_Stopped&) {
    // Interrupted: the program ends below, without the conversion's files.
    Remove_Unfinished_Work();
  } catch (const std::exception&) {
    // Out of memory, or a failure that the layers below did not turn into a
    // result of their own: the data did not reach the Zaurus.
    if (!ended_) {
      dialogs_.Message(Not_Sent_Message());
      Show_First();
    }
  }
  Run_Pending_Close();
}

void Program::Send() {
  if (result_shown_) {
    // The last success is no news once another send begins.
    window_.Set_Visible(Control::lbl_result, false);
    result_shown_ = false;
    Show_File_Line();
  }
  if (!Text_Converted()) {
    Activity_Scope converting(*this, Activity::Converting);
    if (!Prepare_Send_File()) return;
  }
  if (pending_close_ != Pending_Close::None) {
    // Closed while the file was being converted: no transfer is started.
    Show_First();
    return;
  }
  Activity_Scope sending(*this, Activity::Sending);
  Transfer();
}

bool Program::Prepare_Send_File() {
  // A copy: nothing that runs while the conversion yields may change the name
  // under it.
  const std::string file = state_.settings.cfg_file;
  if (file.empty() || !File_Exists(file)) {
    dialogs_.Message(No_Transfer_File_Message());
    Show_Env();
    return false;
  }

  // A workbook is always converted; a CSV file when /CSV or the tick says so.
  const bool workbook = Is_Workbook(file);
  if (workbook || cmd_.csv || state_.settings.cfg_chk_csv != 0) {
    if (workbook && !Sheet_For(file)) {
      // Cancelled: nothing is sent, and nothing needs saying.
      if (!Ask_Sheet(file)) return false;
      Show_File_Line();
    }
    std::string title;
    if (cmd_.title) {
      title = *cmd_.title;
    } else if (state_.settings.cfg_chk_title != 0) {
      title = state_.settings.cfg_title;
    } else if (!Ask_Csv_Title(title)) {
      return false;
    }
    Source_Encoding read_as;
    Conv_Ctx ctx{state_.paths, conv_host_, clock_, Reading_Of(file), &read_as};
    // Send mode asks about the source's notice before anything is sent.
    ctx.tell_source = !cmd_.given;
    bool work_dir_failed = false;
    const bool converted = workbook ? Conv_Workbook(ctx, file, Sheet_For(file), title, &work_dir_failed)
                                    : Conv_Csv(ctx, file, title, &work_dir_failed);
    // A failed conversion may leave its step on the panel.
    window_.Set_Visible(Control::p_text, false);
    if (!converted) {
      // The work folder's failure is not the CSV file's: its message is all.
      // A workbook's reader names what is wrong with it: that is all too.
      if (!work_dir_failed && !workbook) dialogs_.Message(Bad_Csv_Message());
      return false;
    }
    // send_path holds the CSV data now, no prepared copy.
    state_.work = Work_File{};
    return ctx.tell_source || Source_Accepted(read_as);
  }

  // A prepared copy is sent again only while it is a copy of this file, read
  // as the file is to be read now.
  Work_File& work = state_.work;
  const Encoding_Choice reading = Reading_Of(file);
  if (work.holds == Work_File::Holds::Prepared_Copy && work.source == file && work.reading == reading) return true;
  bool ready = work.holds == Work_File::Holds::Prepared_Copy;
  Source_Encoding read_as;
  const Prep_Result prepared =
      Prep_Send_File(state_.paths, file, ready, conv_host_, reading, &read_as, !cmd_.given);
  if (prepared.kind == Prep_Result::Kind::Not_Viewer_Data) {
    dialogs_.Message(Not_Viewer_Data_Message());
    Show_Env();
    return false;
  }
  if (!prepared) return false;  // the failed copy has shown its message
  work = Work_File{Work_File::Holds::Prepared_Copy, file, reading};
  if (!cmd_.given || Source_Accepted(read_as)) return true;
  work = Work_File{};  // asked again at the next press
  return false;
}

bool Program::Source_Accepted(const Source_Encoding& read_as) {
  const std::string notice = Source_Notice(read_as);
  if (notice.empty() || dialogs_.Confirm(notice)) return true;
  // Cancelled: the work file stays for a later press, the first screen shows.
  Show_First();
  return false;
}

std::string Program::Ask_Title(const std::string& prompt, const std::string& caption,
                               const std::string& proposed) {
  std::string answer = dialogs_.Input_Box(prompt, caption, proposed);
  while (!answer.empty() && !Title_Fits(answer)) {
    dialogs_.Message(Title_Unfit_Message());
    answer = dialogs_.Input_Box(prompt, caption, Title_Kept(answer));
  }
  return answer;
}

bool Program::Ask_Csv_Title(std::string& title) {
  for (;;) {
    title = Ask_Title(Csv_Title_Prompt_Text(), Csv_Title_Caption_Text(), Csv_Title_Proposed_Text());
    if (title.empty()) return false;
    if (title != " ") return true;
    if (!dialogs_.Confirm(No_Title_Given_Message())) return false;
  }
}

void Program::Transfer() {
  Show_Send();
  window_.Process_Events();

  std::optional<Send_Plan> plan = Make_Send_Plan(state_.settings, cmd_, state_.paths);
  if (!plan) {
    dialogs_.Message(No_Method_Message());
    window_.Close_Help();
    End(kExit_Refused);
    return;
  }

  window_.Set_Lamp(Control::s_send, false);
  window_.Set_Lamp(Control::s_receive, false);
  const std::int64_t total = File_Size(state_.paths.send_path);
  link_host_.Start_Timing(Send_Estimate_Seconds(*plan));
  Link_Ctx ctx{comm_, link_host_, clock_, state_.timers, state_.abort_requested, std::move(*plan)};
  const bool sent = Send_File(ctx);
  link_host_.Stop_Timing();
  Stop_Timers();

  if (!sent) {
    // The work file is kept as it was for the next try, which sends it from
    // its start.
    dialogs_.Message(total > 0 ? Not_Sent_Message(ctx.delivered, total) : Not_Sent_Message());
    Show_First();
    return;
  }

  Remove_File(state_.paths.send_path);
  const bool was_text = Text_Converted();
  const std::string sent_from = was_text ? state_.work.source : state_.settings.cfg_file;
  state_.work = Work_File{};  // send_file_ready and text_converted are False
  if (cmd_.given) {
    End(kExit_Normal);
    return;
  }
  // Said on the first screen, in a line of its own: no box to close.
  window_.Set_Caption(Control::lbl_result, Sent_Line_Text(clock_.Local_Now(), sent_from, total));
  window_.Set_Visible(Control::lbl_result, true);
  result_shown_ = true;
  // The text file has gone; the next send takes the transfer file again.
  Show_File_Line();
  Show_First();
}

double Program::Send_Estimate_Seconds(const Send_Plan& plan) const {
  std::ifstream in(os::Fs_Path(state_.paths.send_path), std::ios::binary);
  if (!in.is_open()) return -1;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The method this send takes (the command line's /OPT or /OP15 before the
  // saved one).
  Settings settings = state_.settings;
  settings.cfg_mode = static_cast<std::int16_t>(plan.method == Send_Method::Optical ? kMode_Optical : kMode_Cable);
  const Transfer_Estimate estimate = Estimate_Transfer(bytes, settings);
  return estimate.known ? estimate.seconds : -1;
}

void Program::cmd_text_Click() {
  if (ended_ || activity_ != Activity::Idle) return;
  try {
    Activity_Scope busy(*this, Activity::Converting);
    Conv_Text();
  } catch (const Conversion_Stopped&) {
    Remove_Unfinished_Work();
  }
  Run_Pending_Close();
}

void Program::Conv_Text() {
  const bool had_text = Text_Converted();
  if (had_text) state_.work = Work_File{};
  // A prepared copy stays what send_path holds unless the conversion
  // replaces it.
  const Work_File before = state_.work;
  const auto picked =
      dialogs_.Open_File(Open_File_Title_Text(), Text_File_Filter_Text(), Load_Last_Folder(state_.paths.win_dir));
  if (picked) Save_Last_Folder(state_.paths.win_dir, *picked);  // a convenience: a failure is not told
  if (!picked) {
    // An earlier conversion's text is no longer what the next send takes.
    if (had_text) Show_File_Line();
    return;
  }

  // text_converted from the pick on: send_path is being replaced.
  state_.work = Work_File{Work_File::Holds::Converted_Text, *picked};
  window_.Set_Enabled(Control::cmd_trans_1, false);
  Show_File_Line();

  const auto ask_title = [this] {
    // A user who closed the window meanwhile is asked nothing more.
    if (pending_close_ != Pending_Close::None) return std::string();
    return Ask_Title(Title_Prompt_Text(), Title_Caption_Text(), state_.settings.cfg_title);
  };
  Text_Conv_Result result = Text_Conv_Result::Failed;
  try {
    Conv_Ctx ctx{state_.paths, conv_host_, clock_, Reading_Of(*picked)};
    result = Conv_Text_File(ctx, *picked, window_.Checked(Control::chk_delcr), ask_title);
  } catch (const std::exception& e) {
    // Out of memory: reported like a file that cannot be read, with the
    // system's reason.
    window_.Set_Visible(Control::p_text, false);
    dialogs_.Message(Cannot_Read_Message(*picked, e.what()));
  }
  window_.Set_Enabled(Control::cmd_trans_1, true);

  if (result == Text_Conv_Result::Converted) {
    window_.Set_Focus(Control::cmd_trans_1);
    return;
  }
  // Refused or failed: send_path holds what it held before.
  state_.work = before;
  Show_File_Line();
}

}  // namespace korvend
