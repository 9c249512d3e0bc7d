// The names of the number-format module (convert/cell_format.h, written
// beside this work) that the spreadsheet readers call. This header and
// cell_format_interim.cpp stand in for it until it is merged: the merge drops
// both and the readers include convert/cell_format.h instead.
#pragma once

#include <string>
#include <string_view>

namespace korvend {

enum class Date_System { From_1900, From_1904 };

// `value` shown through the number format `code` (UTF-8 in and out).
std::string Format_Number(double value, std::string_view code, Date_System dates = Date_System::From_1900);
// The format code of a built-in format number (0: "General").
std::string_view Builtin_Format(int id);
// TRUE or FALSE as the spreadsheet shows them.
std::string Boolean_Text(bool value);

}  // namespace korvend
