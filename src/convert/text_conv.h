// Text conversion: a plain text or log file becomes viewer data of one
// column, 36 bytes wide, at send_path.
//
// The window picks the file, asks for the title and keeps its own state; the
// conversion itself runs here, without a window:
//   working copy   text_copy_path: the picked file as it is, or through Del_Cr
//   phase 1        "変換ﾌｪｰｽﾞ1": each line of the copy cut into pieces of at
//                  most 36 bytes, one D record each, into work_path; a TAB
//                  becomes one space, a double-byte character is never split,
//                  an empty line gives one record holding one space
//   title          asked through the caller's callback
//   phase 2        "変換ﾌｪｰｽﾞ2": F and W records, then an A record before each
//                  D record of work_path, into a new send file that replaces
//                  send_path only when it is complete
// Lines are streamed byte by byte: a line of any length costs no memory.
// The source's encoding is judged (encoding.h, by ctx.encoding) on all of it
// while the working copy reads it: the copy is read as the source's start
// points to and made again in the rare case that all of it says otherwise
// (kReading_Look_Ahead), so that a source is read once, not once to judge
// and once to copy.
// Yields: between the pieces of the source read in the copy without Del_Cr
// (and of its start, when that is read in several), once per line in
// Del_Cr, once per character of a non-empty line in phase 1, once per record
// in phase 2.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "convert/conv_host.h"

namespace korvend {

// The most bytes in a text's D record, where lines are cut, and the width
// its single column gets in the W record. The CSV conversion's cap on a
// column's width (kMax_Csv_Width, 34, csv_conv.h) is set separately: it
// limits only the width written, and no CSV value is cut.
inline constexpr int kText_Width = 36;
inline constexpr int kJoin_Limit = 50;  // Del_Cr: lines this long or longer are wrapped lines
// How much of a source's start is judged before its working copy begins: a
// file no longer is judged on all of it then; a longer one is copied
// through the reading its start points to while the copy's reader judges
// all of it, and copied again when that judgement differs.
inline constexpr std::size_t kReading_Look_Ahead = 64 * 1024;

// Writes text_copy_path from `source` (read as CP932, judged by
// ctx.encoding as it is read, as above), joining wrapped lines: each line loses
// its trailing blanks and keeps its line end (CR LF) when it is shorter than
// 50 bytes, empty, or ends in "。", "｡", "．" or "."; otherwise the next line
// follows it directly. Shows "改行処理中" on the progress panel and leaves
// it shown with its gauge for the next step. Returns false when the source
// cannot be read or the copy cannot be written (the disk-full message when
// the disk is full); the message is shown, every file closed and the panel
// hidden. A copy that a failure left incomplete is removed.
bool Del_Cr(Conv_Ctx& ctx, const std::string& source);

enum class Text_Conv_Result {
  Converted,      // send_path holds the viewer data of the picked file
  Title_Refused,  // the answer was empty; Text_Cancelled_Message was shown
  Failed,         // the conversion ended with its message; send_path is as it was
};

// The conversion of the picked file, after the window's file dialog: the
// working copy in CP932 (through Del_Cr when `del_cr`), its encoding judged
// (encoding.h, by ctx.encoding) on all of it as the copy reads it, phase 1, the title,
// phase 2. Widths and cuts count the CP932 bytes. On Converted, the
// characters that the judged reading replaced (none of a copy made again)
// are reported through ctx.host (Replaced_Message) and the encoding
// through ctx.read_as.
// `ask_title` shows the title prompt (Title_Prompt_Text, Title_Caption_Text, proposing the TITLE
// setting) and returns the answer, empty when the user cancelled.
//
// Failed comes with a message for: a picked file that cannot be read, an
// empty (0-byte) picked file (Empty_Text_Message, convert/messages.h), a working copy or work file that cannot be written (the
// disk-full message when the disk is full), a new send file that cannot be
// written or put in place. send_path is then as it was and must not be sent:
// the window treats Failed as it treats Title_Refused (send button enabled,
// text_converted false, label restored), without the refusal message. The
// progress panel is hidden on every outcome.
//
// On Converted, text_copy_path and work_path are deleted, and so are those
// of them that the run had written on Failed (a full disk gets its room
// back). On Title_Refused they stay until the next conversion replaces them.
//
// The picked file is read more than once (its start, the check, the copy),
// but the header is never made from those readings: phase 1 counts the
// records it writes from the working copy, and the header announces that
// count, so a file changed during the conversion gives the records of
// whatever the copy read.
Text_Conv_Result Conv_Text_File(Conv_Ctx& ctx, const std::string& picked_path, bool del_cr,
                                const std::function<std::string()>& ask_title);

}  // namespace korvend
