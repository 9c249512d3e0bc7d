// The texts that the conversions show (CP932, lines joined by '\n'). A path
// in them is shown as CP932 text (base/files.h, Path_Text).
#pragma once

#include <string>

namespace korvend {

// A file with no data (an empty CSV or text file).
std::string No_Data_Message(const std::string& path);
// A CSV file whose first line holds no value.
std::string Bad_First_Line_Message(const std::string& path);
// The CSV file cannot be opened or read because access is denied.
std::string Sheet_In_Use_Message();
// Any other failure of the CSV conversion, with its code.
std::string Csv_Error_Message(int code);
// A write failed for want of room.
std::string Disk_Full_Message();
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

}  // namespace korvend
