// The texts that the conversions show (CP932, lines joined by '\n'). A path
// in them is shown as CP932 text (base/files.h, Path_Text).
#pragma once

#include <string>

namespace korvend {

// A file with no data (an empty CSV or text file).
std::string Msg_No_Data(const std::string& path);
// A CSV file whose first line holds no value.
std::string Msg_Bad_First_Line(const std::string& path);
// The CSV file cannot be opened or read because access is denied.
std::string Msg_Sheet_In_Use();
// Any other failure of the CSV conversion, with its code.
std::string Msg_Csv_Error(int code);
// A write failed for want of room.
std::string Msg_Disk_Full();
// The title prompt was answered with nothing.
std::string Msg_Text_Cancelled();
// A file that cannot be read, or written; `reason` is the system's text.
std::string Msg_Cannot_Read(const std::string& path, const std::string& reason);
std::string Msg_Cannot_Write(const std::string& path, const std::string& reason);

// The title prompt of the text conversion and its caption.
std::string Msg_Title_Prompt();
std::string Msg_Title_Caption();

}  // namespace korvend
