// A workbook as a transfer file: which sheet is sent, and its conversion.
//
// A file that is a workbook by its content (sheet/sheet_reader.h,
// Workbook_Kind_Of) is always converted, whatever the CSV tick or /CSV say:
// the sheet chosen by --sheet (its name, else a 1-based number), else the
// first visible sheet, goes through the CSV conversion's phases
// (Conv_Sheet, convert/csv_conv.h) under the title asked for as for a CSV
// file. The window's parts read the list and the name through
// Workbook_Sheets and Chosen_Sheet: the sheet chooser (Program, when a
// workbook of several visible sheets is chosen on the settings screen or
// first sent), the first screen's file line, the preview's list of sheets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/conv_host.h"
#include "sheet/sheet_reader.h"

namespace korvend {

// True when the file at `path` is to be read as a workbook: an .xlsx, .ods
// or .xls by its content, or one that begins like one and is damaged.
bool Is_Workbook(const std::string& path);

// The sheets of the workbook at `path`, in order; nothing, with the message
// (CP932, sheet/messages.h) in `message`, when it cannot be read.
std::optional<std::vector<Sheet_Info>> Workbook_Sheets(const std::string& path, std::string& message);

// The sheet that `wanted` (--sheet as typed; nothing: the first visible)
// picks among `sheets`: a sheet of that name, else the sheet of that
// 1-based number. Nothing when there is none (Unknown_Sheet_Message then
// tells it, with the workbook's `path`, into `message`).
std::optional<std::size_t> Pick_Sheet(const std::vector<Sheet_Info>& sheets, const std::optional<std::string>& wanted,
                                      const std::string& path, std::string& message);

// The sheets that a chooser offers, as indices into `sheets` in order: the
// visible ones, and `shown` among them where it is a hidden one (--sheet may
// name a hidden sheet).
std::vector<std::size_t> Offered_Sheets(const std::vector<Sheet_Info>& sheets,
                                        std::optional<std::size_t> shown = std::nullopt);

// The name (UTF-8) of the sheet that a conversion of `path` would send for
// `wanted`; nothing, with `message`, as the two above.
std::optional<std::string> Chosen_Sheet(const std::string& path, const std::optional<std::string>& wanted,
                                        std::string& message);

// Converts the sheet `wanted` picks of the workbook at `path` into viewer
// data at ctx.paths.send_path, as Conv_Sheet does. A workbook that cannot be
// read, or has no such sheet, shows its message through ctx.host and is
// false, with send_path as it was; otherwise what Conv_Sheet returns and
// shows. `work_dir_failed` as for Conv_Sheet.
bool Conv_Workbook(Conv_Ctx& ctx, const std::string& path, const std::optional<std::string>& wanted,
                   std::string& viewer_title, bool* work_dir_failed = nullptr);

}  // namespace korvend
