// Every text the spreadsheet readers give (CP932): why a workbook cannot be
// read, and a sheet asked for that the workbook lacks. A path in them is
// shown as CP932 text (base/files.h, Path_Text). The texts live in
// messages.cpp, built with the core's CP932 literals.
#pragma once

#include <string>

#include "sheet/sheet_reader.h"

namespace korvend {

// The message for a workbook at `path` that fails with `error` (not None).
std::string Workbook_Error_Message(Sheet_Error error, const std::string& path);
// A sheet named (or numbered) `wanted` (UTF-8, as typed) that the workbook at
// `path` does not have; `count`: how many sheets it has.
std::string Unknown_Sheet_Message(const std::string& wanted, const std::string& path, std::size_t count);
// A sheet name (UTF-8) as CP932 text, characters CP932 lacks as 〓.
std::string Sheet_Name_Text(const std::string& utf8);

}  // namespace korvend
