// The preview of a transfer file: the table that the Zaurus will show, the
// bytes that go on the line and how long that takes.
//
// A viewer data file is read as it is (Read_Viewer_Table). A CSV file is
// first converted by the program's own CSV conversion, under the given title,
// into a throwaway directory, and the result is read; the directory is
// removed afterwards, and neither the program directory nor the settings are
// touched. Only Reread_Preview, the preview window's pick of a reading,
// writes: the pick for the file, in the settings directory's KORVEND.ENC.
//
// The time estimate. The method is the saved one (cfg_mode), the speed the
// method's own: 9600 bit/s with odd parity for the infrared adapter, the saved
// speed without parity for the cable. Each byte costs its start bit, data
// bits, parity bit and stop bit on the line.
//  - Infrared adapter: the file plus the end bytes 1A 0D 0A goes in blocks of
//    512 bytes and a final block (possibly empty); every block costs a
//    connection request (7 bytes), the data header (7 bytes) and its frame
//    (9 bytes besides the payload). The Zaurus's replies and its time to
//    answer are not counted (they depend on the PDA), so the real transfer
//    is somewhat longer; a retry adds its block again.
//  - Cable: every line goes with CR LF whatever its own line end, then the
//    2-second pause and the end mark 1A 00. XOFF pauses from the Zaurus are
//    not counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "convert/csv_conv.h"
#include "convert/encoding.h"
#include "convert/viewer_table.h"
#include "settings/settings.h"

namespace korvend {

struct Transfer_Estimate {
  bool known = false;       // false: the saved method or speed is outside its list
  bool optical = false;
  long bps = 0;
  int bits_per_char = 0;
  std::int64_t send_bytes = 0;  // what reaches the Zaurus: the file as sent plus the end mark
  std::int64_t line_bytes = 0;  // everything written to the line for it
  double seconds = 0;
};

Transfer_Estimate Estimate_Transfer(std::string_view file_bytes, const Settings& settings);

struct Preview {
  Viewer_Table table;
  std::int64_t file_bytes = 0;  // the viewer data's size (after conversion for CSV)
  Transfer_Estimate estimate;
  bool converted = false;           // the table comes from a CSV conversion
  std::string conversion_messages;  // CP932: what the conversion reported, lines joined by LF
  std::string encoding_text;        // CP932: "UTF-8 → シフトJIS" for a converted source, else empty
  // A CSV file's line ends inside quoted values, each sent as a blank, and
  // the cells that held them (row: an index into table.rows).
  std::int64_t line_breaks = 0;
  std::vector<Csv_Cell> line_break_cells;
  // A workbook's sheets that a chooser offers (Offered_Sheets, app/workbook.h;
  // names UTF-8, as the workbook spells them) and the one shown, an index
  // into them; empty and nothing for any other file, and for a workbook that
  // cannot be read or lacks the sheet asked for.
  std::vector<std::string> sheets;
  std::optional<std::size_t> sheet;
  bool workbook = false;  // the file is a workbook (Is_Workbook)
  // The conversion refused the whole table for its size (more lines or
  // columns than kMax_Csv_Count): table.stop_reason says how many there are
  // (Too_Many_Lines_Text, Too_Many_Columns_Text), and no line is to blame,
  // so none is named.
  bool over_limit = false;
};

// What a preview is made of: the file and everything of the settings in
// force that a send would take it with. The first screen's preview
// (Program::cmd_preview_Click) and korvend --preview each fill one; the
// window (ui/preview_window.h) makes the preview from it and anew for a
// reading or sheet picked there.
struct Preview_Subject {
  std::string path;        // the file read, in the system's form
  std::string shown_path;  // the file the window's title names (system form)
  bool csv = false;        // converted as CSV data (a workbook always is)
  std::string title;       // the viewer title for a converted file (CP932)
  Encoding_Choice reading = Encoding_Choice::Auto;  // how the file is read now
  // The window offers the list of readings, each pick remembered for the
  // file in `settings_dir` (Reread_Preview); false for a work file of the
  // program, which is no file of the user's.
  bool pick_reading = true;
  std::optional<std::string> sheet;  // a workbook's sheet (UTF-8), as Sheet_For gives it
  Settings settings;                 // the method and speed of the estimate
  std::string settings_dir;          // where a picked reading is kept
};

// The errno for which the file at `path` (system form) cannot be previewed:
// it cannot be opened or read (a directory, a device), 0 when it can. The
// caller says so before any window is made.
int Preview_Source_Error(const std::string& path);

// `path`: a path in the system's form (base/platform.h). `title`: the viewer title for a CSV file (CP932).
// What stopped is in the table's stop_line and stop_reason (CP932), and for
// a CSV file in conversion_messages.
// The source is read as `encoding` says (convert/encoding.h): a UTF-8 or
// UTF-16 file, CSV or viewer data, is shown as its CP932 form, with the
// notice of replaced characters among the conversion's messages.
// A workbook (app/workbook.h) is always converted, its sheet picked by
// `sheet` (--sheet) as a send would; the encoding does not apply to it.
Preview Make_Preview(const std::string& path, bool csv, const std::string& title, const Settings& settings,
                     Clock& clock, Encoding_Choice encoding = Encoding_Choice::Auto,
                     const std::optional<std::string>& sheet = std::nullopt);

// The preview made anew for the reading `choice` that the user picked in the
// preview window: the pick is remembered for `path` in the store of
// `settings_dir` first (app/readings.h; Auto forgets the path), then the
// preview is made as Make_Preview does. A pick that cannot be saved is told
// among the conversion's messages (Reading_Not_Saved_Message); the preview
// is made all the same.
Preview Reread_Preview(const std::string& path, bool csv, const std::string& title, const Settings& settings,
                       Clock& clock, const std::string& settings_dir, Encoding_Choice choice,
                       const std::optional<std::string>& sheet = std::nullopt);

}  // namespace korvend
