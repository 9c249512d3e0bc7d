// Every text that the program logic shows (CP932, lines joined by '\n'): the
// messages, the prompts and captions of its dialogs, the file line's head and
// the preview's own stop reasons. A path in them is shown as CP932 text
// (base/files.h, Path_Text). The texts live in messages.cpp, which is built
// with the core's CP932 literals; the other layers' texts are in
// convert/messages.h, link/messages.h and settings/messages.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/host.h"

namespace korvend {

// Start-up.
std::string No_File_Switch_Message();  // /F: without a file name
std::string No_Such_File_Message();    // /F: naming a file that is not there
std::string Not_A_File_Message();      // /F: naming a directory, a FIFO or a device
// A file named alone on the command line that is not there; `path` as the
// system spells it.
std::string Open_File_Missing_Message(const std::string& path);
// Another copy of the program uses the work folder `app_dir`.
std::string Work_Dir_In_Use_Message(const std::string& app_dir);
// A settings file that exists but cannot be read; `os_error` is the system's text.
std::string Env_Read_Failure_Message(const std::string& ini_path, const std::string& os_error);
// An error that ends the program: its code and the command line in upper case.
std::string Fatal_Message(int code, const std::string& upper_line);

// The first screen's file line: the head before a converted text's name, the
// head before the transfer file's name (with its marks for a CSV file and a
// kept name), and the mark of a converted encoding (`encoding_text`, from
// Encoding_Text).
std::string Text_File_Head_Text();
std::string Transfer_File_Head_Text(bool csv, bool fixed_name);
std::string Encoding_Mark_Text(const std::string& encoding_text);
// The mark after a workbook's path: the sheet that is sent, `sheet` (UTF-8),
// in full-width brackets, "［4月］". A name of more than kMax_Marked_Sheet_Chars
// characters is cut to one less and "…"; characters CP932 lacks show as 〓.
inline constexpr std::size_t kMax_Marked_Sheet_Chars = 31;  // Excel's longest sheet name
std::string Sheet_Mark_Text(const std::string& sheet);

// The file dialogs: their title and the filters of the transfer file's and
// the text conversion's dialog.
std::string Open_File_Title_Text();
std::string Transfer_File_Filter_Text();
std::string Text_File_Filter_Text();

// The sheet chooser's prompt and caption.
std::string Choose_Sheet_Prompt_Text();
std::string Choose_Sheet_Caption_Text();

// The settings screen's device chooser for a port (`port_item`, "COM1"): its
// prompt, its caption, the entry that removes the assignment, an entry for a
// device (`node`, "ttyUSB0"; `name`, the adapter, may be empty; `path`, what
// the assignment points at), and the message when the assignment cannot be
// written (`os_error`, the system's text).
std::string Choose_Device_Prompt_Text(const std::string& port_item);
std::string Choose_Device_Caption_Text();
std::string No_Assignment_Text();
std::string Device_Entry_Text(const std::string& node, const std::string& name, const std::string& path);
std::string Port_Assign_Failure_Message(const std::string& port_item, const std::string& os_error);

// The settings screen.
std::string No_Fixed_Title_Message();  // a kept title ticked but left blank
// A transfer file whose name or folder holds a character CP932 cannot write
// (KORVEND.INI holds the name as CP932).
std::string Name_Not_Cp932_Message(const std::string& path);
// A transfer file whose name holds a line break (KORVEND.INI cannot hold it),
// typed or chosen in the file dialog.
std::string Name_Unfit_Message();
// A title, typed on the settings screen or in a title prompt, that holds a
// line break, a NUL or a double quote.
std::string Title_Unfit_Message();
// A list without a selection.
std::string No_Mode_Message();
std::string No_Port_Message();
std::string No_Speed_Message();

// The send.
std::string No_Transfer_File_Message();
// The preview button with no transfer file, or one that is not there.
std::string No_Preview_File_Message();
std::string Bad_Csv_Message();
std::string Not_Viewer_Data_Message();
std::string No_Method_Message();  // neither /OPT nor /OP15 on the command line
std::string Not_Sent_Message();
// The box after a cancelled or failed transfer: Not_Sent_Message, and below
// it how many of the work file's `total` bytes the Zaurus has
// (`delivered`, Link_Ctx::delivered) and that 送信開始 sends all of it again.
std::string Not_Sent_Message(std::int64_t delivered, std::int64_t total);
// The first screen's line after a transfer that succeeded (lbl_result): the
// time it ended, the name of the file sent (the last part of `path`, system
// form) and the bytes sent, "12:34 DATA.CSV を送りました（48462 バイト）".
std::string Sent_Line_Text(const Local_Time& at, const std::string& path, std::int64_t bytes);
// The send screen's line of time (lbl_time), from Send_Timing
// (app/send_timing.h): the time since the transfer began, then the time left
// and the rate when they are known; a time left that is the preview's
// estimate (Transfer_Estimate) says so. Times as m:ss, h:mm:ss from an hour.
//   "経過 0:05　残り 約 1:20（見積もり）"   before the Zaurus has any of it
//   "経過 0:42　残り 0:31　1176 バイト/秒"  from its own progress
std::string Send_Time_Text(std::int64_t elapsed_s, std::int64_t left_s, bool estimated,
                           std::int64_t bytes_per_s);
// A duration of `seconds` as m:ss, or h:mm:ss from an hour.
std::string Duration_Text(std::int64_t seconds);
// The CSV title's prompt, caption and proposed answer, and the question
// after an empty answer.
std::string Csv_Title_Prompt_Text();
std::string Csv_Title_Caption_Text();
std::string Csv_Title_Proposed_Text();
std::string No_Title_Given_Message();

// The preview's stop reasons for a file it could not read as viewer data.
std::string Preview_No_Temp_Dir_Text();  // no temporary folder for the CSV conversion
std::string Preview_Csv_Stopped_Text();  // the CSV conversion stopped
std::string Preview_Unreadable_Text();   // the file could not be read
// The preview could not remember the reading picked for the file;
// `os_error` is the system's text.
std::string Reading_Not_Saved_Message(const std::string& os_error);

}  // namespace korvend
