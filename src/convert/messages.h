// Every text that the conversions show (CP932, lines joined by '\n'): the
// messages, the title prompt, the progress captions, the encoding notes and
// the reasons the preview gives for a viewer-data file it cannot show. A path
// in them is shown as CP932 text (base/files.h, Path_Text). The texts live in
// messages.cpp, which is built with the core's CP932 literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/encoding.h"

namespace korvend {

// A CSV file with no data (nothing, or a mark alone).
std::string Empty_Csv_Message(const std::string& path);
// A workbook's sheet with no value in it.
std::string Empty_Sheet_Message(const std::string& path);
// A text file with no data.
std::string Empty_Text_Message(const std::string& path);
// A CSV file whose first line holds no value.
std::string Bad_First_Line_Message(const std::string& path);
// The CSV file cannot be opened or read because access is denied.
std::string Sheet_In_Use_Message();
// Any other failure of the CSV conversion, with its code.
std::string Csv_Error_Message(int code);
// A table beyond the limit of kMax_Csv_Count (csv_conv.h) lines or columns:
// how many it has and the limit, "37323 行あります（最大 32767 行）"; the
// messages are Csv_Error_Message of the code (Too_Many_Lines 3,
// Too_Many_Columns 4) with that line below.
std::string Too_Many_Lines_Text(std::int64_t lines);
std::string Too_Many_Columns_Text(std::int64_t columns);
std::string Too_Many_Lines_Message(std::int64_t lines);
std::string Too_Many_Columns_Message(std::int64_t columns);
// A write failed for want of room.
std::string Disk_Full_Message();
// The file being converted read differently from one of its readings to the
// next: it was changed while it was converted.
std::string Source_Changed_Message(const std::string& path);
// The title prompt was answered with nothing.
std::string Text_Cancelled_Message();
// A file that cannot be read, or written; `reason` is the system's text.
std::string Cannot_Read_Message(const std::string& path, const std::string& reason);
std::string Cannot_Write_Message(const std::string& path, const std::string& reason);
// A work file that cannot be made or written in the work folder `dir` (the
// program directory); `reason` is the system's text. The folder is named,
// not the file that was being converted or copied.
std::string Work_Dir_Write_Message(const std::string& dir, const std::string& reason);

// The title prompt of the text conversion and its caption.
std::string Title_Prompt_Text();
std::string Title_Caption_Text();

// The progress captions: a conversion's phase `phase` (1 to 3) and the text
// conversion's line-end pass.
std::string Phase_Text(int phase);
std::string Line_Ends_Text();

// "UTF-8 → シフトJIS" and the like; empty for Shift-JIS (CP932).
std::string Encoding_Text(Text_Encoding encoding);
// The notice for replaced characters: how many, the first one's line and the
// character as U+XXXX (or the broken byte in hexadecimal), and below, when
// it is known, the row and column of the table sent that it went to. The
// window shows the character itself beside its U+XXXX where it can
// (ui/cp932.h, Message_Screen_Text): CP932 has no way to write it.
std::string Replaced_Message(const Replacements& replaced);
// The notice for NUL bytes in a source read as Shift-JIS: how many.
std::string Nul_Bytes_Message(std::int64_t count);
// What a source's reading leaves to tell after a conversion: the
// replacements of a converted source, the NUL bytes of one read as
// Shift-JIS; empty when there is nothing.
std::string Source_Notice(const Source_Encoding& judged);
// The notice for line ends inside quoted CSV values, `count` of them, each
// sent as one blank.
std::string Line_Breaks_Message(std::int64_t count);

// The notice for formulas of a sheet that had no value saved with them,
// `count` of them, each sent empty.
std::string Uncached_Formulas_Message(std::int64_t count);

// Why a viewer-data file stops being read (viewer_table.h, stop_reason).
// `found` names what stood where a record was wanted: its quoted type, or
// Empty_Line_Text.
std::string Cut_Short_Text();       // the last line has no line end
std::string Unclosed_Quote_Text();  // a quoted value without its closing quote
std::string First_Not_F_Text(const std::string& found);
std::string F_Field_Count_Text(long long count);
std::string Second_Not_W_Text(const std::string& found);
std::string Width_Not_Number_Text(long long position);
std::string No_Widths_Text();
std::string Out_Of_Place_Text(std::string_view wanted, const std::string& found);
std::string Too_Many_Values_Text(const std::string& type, long long values, long long columns);
std::string No_F_Record_Text();
std::string No_W_Record_Text();
std::string No_D_Record_Text();  // the last "A" record has no "D" record
// What a line with no fields is called where a record was wanted.
std::string Empty_Line_Text();

}  // namespace korvend
