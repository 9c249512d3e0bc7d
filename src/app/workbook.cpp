/*
 * Finds the sheet of a workbook that is to be sent and passes its rows to the CSV conversion. The
 * functions that read a workbook open their own reader, and a failure comes back as a text in
 * `message`, which Conv_Workbook shows itself. Chosen_Sheet and Conv_Workbook both go through
 * Pick_Sheet, so the name shown and the sheet converted follow one rule.
 */
#include "app/workbook.h"

#include "convert/csv_conv.h"
#include "sheet/kept_rows.h"
#include "sheet/messages.h"

namespace korvend {
namespace {

std::unique_ptr<Sheet_Reader> Open(const std::string& path, std::string& message) {
  Sheet_Error error = Sheet_Error::None;
  auto reader = Open_Workbook(path, Workbook_Kind_Of(path), error);
  // On success `message` is left alone; Conv_Workbook relies on that when it tests for an empty
  // one.
  if (!reader) message = Workbook_Error_Message(error, path);
  return reader;
}

}  // namespace

bool Is_Workbook(const std::string& path) { return Workbook_Kind_Of(path) != Workbook_Kind::None; }

std::optional<std::vector<Sheet_Info>> Workbook_Sheets(const std::string& path, std::string& message) {
  const auto reader = Open(path, message);
  if (!reader) return std::nullopt;
  return reader->Sheets();
}

std::optional<std::size_t> Pick_Sheet(const std::vector<Sheet_Info>& sheets, const std::optional<std::string>& wanted,
                                      const std::string& path, std::string& message) {
  if (!wanted) return First_Visible_Sheet(sheets);
  // Names come before numbers: "2" picks a sheet named 2 wherever it stands, and the second sheet
  // only if there is none.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].name == *wanted) return i;
  }
  std::size_t number = 0;
  // At most five digits keep the number below 100000, so it cannot overflow. "03" gives 3 and so
  // index 2; "0" or a number past the last sheet ends in the message.
  bool digits = !wanted->empty() && wanted->size() < 6;
  for (const char c : *wanted) {
    if (c < '0' || c > '9') digits = false;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  if (digits && number >= 1 && number <= sheets.size()) return number - 1;
  message = Unknown_Sheet_Message(*wanted, path, sheets.size());
  return std::nullopt;
}

std::vector<std::size_t> Offered_Sheets(const std::vector<Sheet_Info>& sheets, std::optional<std::size_t> shown) {
  std::vector<std::size_t> offered;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // An empty `shown` equals no index, so then only visible sheets are offered.
    if (sheets[i].visible || i == shown) offered.push_back(i);
  }
  return offered;
}

std::optional<std::string> Chosen_Sheet(const std::string& path, const std::optional<std::string>& wanted,
                                        std::string& message) {
  const auto sheets = Workbook_Sheets(path, message);
  if (!sheets) return std::nullopt;
  const auto index = Pick_Sheet(*sheets, wanted, path, message);
  if (!index) return std::nullopt;
  return (*sheets)[*index].name;
}

bool Conv_Workbook(Conv_Ctx& ctx, const std::string& path, const std::optional<std::string>& wanted,
                   std::string& viewer_title, bool* work_dir_failed) {
  // Cleared first, so that an early return for an unreadable workbook does not look like a failure
  // of the work directory.
  if (work_dir_failed) *work_dir_failed = false;
  std::string message;
  const auto reader = Open(path, message);
  std::optional<std::size_t> index;
  if (reader) index = Pick_Sheet(reader->Sheets(), wanted, path, message);
  if (index && !reader->Select(*index)) message = reader->Failure();
  // A sheet that was found but could not be selected still has its index, so the message must be
  // tested too.
  if (!index || !message.empty()) {
    ctx.host.Show_Message(message);
    return false;
  }
  // The conversion's second reading gives the rows of the first again.
  Kept_Rows rows(*reader);
  return Conv_Sheet(ctx, rows, path, viewer_title, work_dir_failed);
}

}  // namespace korvend
