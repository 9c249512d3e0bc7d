/*
 * Builds the preview of a transfer file by bringing it to the viewer bytes that a send would
 * carry, then parsing those bytes into a table and estimating their time on the line. Workbooks
 * and CSV files go through the real conversion with a host that has no window, while viewer data
 * is read directly and recoded when its encoding calls for it. Both routes end in one byte string
 * that feeds the table, the size and the estimate. A failure returns early with a stop reason in
 * the table, leaving the estimate unknown. A picked reading is stored first, then the same preview
 * is made with it.
 */
#include "app/preview.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/messages.h"
#include "app/readings.h"
#include "app/send_plan.h"
#include "base/byte_io.h"
#include "base/files.h"
#include "base/platform.h"
#include "base/paths.h"
#include "convert/conv_host.h"
#include "app/workbook.h"
#include "convert/csv_conv.h"
#include "convert/messages.h"
#include "link/protocol.h"
#include "link/setup.h"

namespace korvend {

namespace {

constexpr int kOptical_End_Bytes = 3;  // 1A 0D 0A
constexpr int kStream_End_Bytes = 2;   // 1A 00
constexpr int kFrame_Overhead = 2 + 3 + 2 + 2;  // number, tag, length, checksum

// A window that is not there: the conversion's progress goes nowhere, its
// messages are kept.
class Quiet_Host final : public Conv_Host {
 public:
  void Process_Events() override {}
  void Show_Message(const std::string& text) override {
    // The line feed goes between messages, so a single message carries none at either end.
    if (!messages.empty()) messages += '\n';
    messages += text;
  }
  void Set_Progress_Caption(const std::string&) override {}
  void Set_Progress_Visible(bool) override {}
  void Set_Progress_Percent(int) override {}
  std::string messages;
};

bool Read_Whole(const std::string& path, std::string& bytes) {
  std::ifstream in(os::Fs_Path(path), std::ios::binary);
  if (!in.is_open()) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The stream's bytes: every line with CR LF.
std::int64_t Stream_Bytes(std::string_view bytes) {
  // Counts without building the stream. "AB\nC" gives 2 + 2 for the first line and 1 + 2 for the
  // second, 7 in all.
  std::int64_t total = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    // A last line without a line end still gets its CR LF, while text that ends in one adds no
    // empty line after it.
    if (end == std::string_view::npos) {
      total += static_cast<std::int64_t>(bytes.size()) + 2;
      break;
    }
    total += static_cast<std::int64_t>(end) + 2;
    std::size_t skip = end + 1;
    // CR LF is one line end; a lone CR or a lone LF counts as one too, so LF followed by CR makes
    // two lines.
    if (bytes[end] == '\r' && skip < bytes.size() && bytes[skip] == '\n') ++skip;
    bytes.remove_prefix(skip);
  }
  return total;
}

}  // namespace

Transfer_Estimate Estimate_Transfer(std::string_view file_bytes, const Settings& settings) {
  Transfer_Estimate e;
  if (settings.cfg_mode != kMode_Cable && settings.cfg_mode != kMode_Optical) return e;
  e.optical = settings.cfg_mode == kMode_Optical;
  const auto format = Parse_Line_Format(
      Line_Format_For(e.optical ? Port_Use::Optical : Port_Use::Cable,
                      Line_Bps(settings, e.optical ? Send_Method::Optical : Send_Method::Cable)));
  if (!format) return e;  // a speed outside the list
  e.known = true;
  e.bps = format->bps;
  e.bits_per_char = Bits_Per_Char(*format);
  if (e.optical) {
    e.send_bytes = static_cast<std::int64_t>(file_bytes.size()) + kOptical_End_Bytes;
    // The division rounds down and the one added is the final block. A 1021-byte file makes 1024
    // bytes to send, so 1024 / 512 + 1 = 3 blocks, the last one empty.
    const std::int64_t blocks = e.send_bytes / kBlock_Size + 1;  // the final block, even when empty
    e.line_bytes = e.send_bytes +
                   blocks * (static_cast<std::int64_t>(LINK_ENQ.size() + LINK_DATA.size()) + kFrame_Overhead);
  } else {
    e.send_bytes = Stream_Bytes(file_bytes) + kStream_End_Bytes;
    e.line_bytes = e.send_bytes;
  }
  e.seconds = static_cast<double>(e.line_bytes) * e.bits_per_char / static_cast<double>(e.bps);
  // The pause is waiting time without bytes, so it is added to the seconds and not to line_bytes.
  if (!e.optical) e.seconds += kPause_Ms / 1000.0;
  return e;
}

int Preview_Source_Error(const std::string& path) {
  In_File in;
  if (!in.Open(path)) return in.Error();
  in.Peek();  // a directory fails at its first read
  return in.Error();
}

Preview Make_Preview(const std::string& path, bool csv, const std::string& title, const Settings& settings,
                     Clock& clock, Encoding_Choice encoding, const std::optional<std::string>& sheet) {
  Preview preview;
  std::string bytes;
  const bool workbook = Is_Workbook(path);
  preview.workbook = workbook;
  if (workbook) {
    std::string message;  // the conversion below tells it
    if (const auto all = Workbook_Sheets(path, message)) {
      const auto shown = Pick_Sheet(*all, sheet, path, message);
      for (const std::size_t i : Offered_Sheets(*all, shown)) {
        // `shown` indexes all sheets, preview.sheet only the offered ones, so the size before the
        // push is the new position. With sheets 0 and 2 offered, 2 becomes 1. An empty `shown`
        // equals no index and leaves preview.sheet unset.
        if (i == shown) preview.sheet = preview.sheets.size();
        preview.sheets.push_back((*all)[i].name);
      }
    }
  }
  if (csv || workbook) {
    preview.converted = true;
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "korvend-preview-XXXXXX").string();
    if (!os::Make_Fresh_Dir(pattern)) {
      preview.table.stop_line = 1;
      preview.table.stop_reason = Preview_No_Temp_Dir_Text();
      return preview;
    }
    const std::string dir = pattern;  // a path in the system's form
    // The throwaway directory stands in for both the program and the settings directory, which
    // keeps every derived work path out of the real ones.
    const Work_Paths paths = Make_Work_Paths(dir, dir);
    Quiet_Host host;
    Source_Encoding read_as;
    Csv_Notes noticed;
    noticed.keep_cells = true;
    // The line ends sent as blanks are the note under the table (the tinted
    // cells), not a notice among the conversion's messages too.
    noticed.tell_line_breaks = false;
    // A table beyond the limits is the stop reason, said once.
    noticed.tell_limits = false;
    Conv_Ctx ctx{paths, host, clock, encoding, &read_as, &noticed};
    std::string viewer_title = title;
    const bool ok = workbook ? Conv_Workbook(ctx, path, sheet, viewer_title) : Conv_Csv(ctx, path, viewer_title);
    // Copied before success is checked, so that a stopped conversion still shows its messages.
    preview.conversion_messages = host.messages;
    preview.line_breaks = noticed.line_breaks;
    preview.line_break_cells = std::move(noticed.cells);
    // A workbook's text is Unicode by its format: no encoding to name.
    if (!workbook) preview.encoding_text = Encoding_Text(read_as.encoding);
    // The result must be in memory before the directory is removed below, and it is not read when
    // the conversion failed.
    const bool read = ok && Read_Whole(paths.send_path, bytes);
    std::error_code ec;
    // With the error code, a directory that cannot be removed raises no exception and the preview
    // goes on.
    fs::remove_all(pattern, ec);
    if (!read) {
      preview.table.stop_line = 1;
      preview.table.stop_reason = Preview_Csv_Stopped_Text();
      // A size limit replaces the general reason; when both limits are exceeded, the line count is
      // the one told.
      if (noticed.lines_over > 0 || noticed.columns_over > 0) {
        preview.over_limit = true;
        preview.table.stop_reason = noticed.lines_over > 0 ? Too_Many_Lines_Text(noticed.lines_over)
                                                           : Too_Many_Columns_Text(noticed.columns_over);
      }
      return preview;
    }
  } else if (!Read_Whole(path, bytes)) {
    preview.table.stop_line = 1;
    preview.table.stop_reason = Preview_Unreadable_Text();
    return preview;
  } else {
    const Source_Encoding judged = Judge_Bytes(bytes, encoding);
    if (judged.Converted()) {
      bytes = To_Cp932(bytes, judged);
      preview.encoding_text = Encoding_Text(judged.encoding);
    }
    preview.conversion_messages = Source_Notice(judged);
  }
  // From here `bytes` is the viewer data after any conversion, so size and estimate describe what
  // is sent, not the source file.
  preview.file_bytes = static_cast<std::int64_t>(bytes.size());
  preview.table = Read_Viewer_Table(bytes);
  preview.estimate = Estimate_Transfer(bytes, settings);
  return preview;
}

Preview Reread_Preview(const std::string& path, bool csv, const std::string& title, const Settings& settings,
                       Clock& clock, const std::string& settings_dir, Encoding_Choice choice,
                       const std::optional<std::string>& sheet) {
  Readings readings = Load_Readings(settings_dir);
  std::string os_error;
  // Save_Readings runs only if Set accepts the pick; otherwise os_error stays empty.
  const bool saved = readings.Set(path, choice) && Save_Readings(settings_dir, readings, &os_error);
  // The pick is passed on directly rather than looked up in the store, so it takes effect even
  // when saving failed.
  Preview preview = Make_Preview(path, csv, title, settings, clock, choice, sheet);
  if (!saved) {
    std::string& messages = preview.conversion_messages;
    messages.insert(0, Reading_Not_Saved_Message(os_error) + (messages.empty() ? "" : "\n"));
  }
  return preview;
}

}  // namespace korvend
