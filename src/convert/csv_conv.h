// CSV conversion: a comma-separated file becomes viewer data at send_path.
//
// One table column per value of the file's first record, one table row per
// record. A record is a line, together with the lines that a quoted value
// runs over: a spreadsheet writes a cell with line breaks in it as one quoted
// value over several lines, and each of those line ends is sent as one blank
// (Field_Reader), so that every row is one line on the Zaurus. The values are
// read as one stream and each row takes the next column-count values wherever
// the records end, so a record with more values than the first pushes its
// surplus into the next row and a record with fewer draws from the next; the
// rows stop at the record count, and values beyond it are not sent. The
// header's row count is the record count: the file's lines less the line ends
// inside quoted values (for a file without such values, its lines).
// Three phases, each on the progress panel:
//   1 "変換ﾌｪｰｽﾞ1"  count the lines (the limit of 32767 is on these); read
//                  the first record's values (the columns)
//   2 "変換ﾌｪｰｽﾞ2"  write an A and a D record per row to work_path, keeping
//                  each column's widest value (capped at 34), and count the
//                  records; then start the new send file with the F and W
//                  records. Only when a record's surplus values would make
//                  more rows than the records of a file with quoted line
//                  ends are the rows written a second time, up to the count.
//   3 "変換ﾌｪｰｽﾞ3"  append work_path to the new send file
// The new send file is written beside send_path and renamed over it only when
// it is complete, so send_path is either the whole result or what it was.
// work_path stays after a conversion that succeeded; one that failed removes
// it when it had written it, and the new send file. Every file is closed on
// every path.
//
// The CSV file is read more than once (phase 1 for the lines, phase 2 for
// the rows and the record count, sometimes phase 2 again), so each reading
// that goes to its end takes a print of its bytes (their count and a hash):
// when a later one differs from the first, the file changed between them
// and the counts of the header would not be the rows', so the conversion
// stops (Source_Changed_Message). A sheet's rows are read twice too, but
// its header is made from the range counted and phase 2 writes exactly that
// many rows, whatever the second reading gives. The conversion yields once per line in phase 1 and once per
// value while it counts the first record's values.
//
// Memory does not grow with the file: lines and values are streamed, so a
// line or value of any length costs no more than the read buffer. Only the
// list of cells that held line ends, when the caller asks for it
// (Csv_Notes::keep_cells), grows with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/conv_host.h"

namespace korvend {

// The codes shown after "Conv_Csvでエラー".
enum class Csv_Error : int {
  Open_Source = 1,       // the CSV file cannot be opened (for a reason other than access)
  Read_Source = 2,       // reading the CSV file failed part-way
  Too_Many_Lines = 3,    // more than 32767 lines
  Too_Many_Columns = 4,  // more than 32767 values in the first record
  Write_Work = 5,        // work_path cannot be created or written (shown as the work folder's)
  Read_Work = 6,         // work_path cannot be opened or read back
  Write_Send = 7,        // the new send file cannot be created, written or put in place (as 5)
  // (8 was a full disk, which has its own message now: Disk_Full_Message)
};

inline constexpr int kMax_Csv_Count = 32767;  // lines and columns are 16-bit counters
// The widest a column's width in the W record goes, in bytes: a column's
// width is its widest value's length up to this. It caps the number written
// and nothing else: a longer value is written whole into its D record. A
// text's rows, by contrast, are cut at kText_Width (36, text_conv.h), which
// is also the width its W record gives; the two numbers are set separately
// and neither is made from the other.
inline constexpr int kMax_Csv_Width = 34;

// A cell of the table sent: its 0-based row (D record) and column.
struct Csv_Cell {
  std::size_t row = 0;
  std::size_t column = 0;
  bool operator==(const Csv_Cell&) const = default;
};

// What the CSV conversion noticed in the values it sent (Conv_Ctx::noticed).
struct Csv_Notes {
  std::int64_t line_breaks = 0;  // line ends inside quoted values, each sent as one blank
  bool keep_cells = false;       // set by the caller: list the cells in `cells`
  bool tell_line_breaks = true;  // set by the caller: show Line_Breaks_Message (false: it tells them itself)
  std::vector<Csv_Cell> cells;   // the cells that held one or more, in the order sent
  bool tell_limits = true;       // set by the caller: show the limits' messages (false: it tells them itself)
  // A table beyond kMax_Csv_Count: how many lines (a sheet's rows) and how
  // many values in the first record (a sheet's columns) it has; 0 within.
  // Counted on to the end without writing, so that the message can say.
  std::int64_t lines_over = 0;
  std::int64_t columns_over = 0;
};

// Converts the CSV file at `path` into viewer data at send_path, under the
// title `viewer_title`, which it fits to 18 bytes in place before writing it.
// The file's encoding is judged first, on all of it (encoding.h, by
// ctx.encoding), and every phase reads it as CP932: widths count CP932 bytes.
// True when send_path holds the complete result; replaced characters are
// then reported through ctx.host (Replaced_Message), and after them line ends
// inside quoted values that were sent as blanks (Line_Breaks_Message, when
// there were any, unless ctx.noticed->tell_line_breaks is false); the encoding goes to ctx.read_as, those
// line ends to ctx.noticed. False when the conversion stopped; it has then shown its own message through
// ctx.host (the texts are in convert/messages.h):
//  - an empty file: Empty_Csv_Message
//  - a first record from which no value can be read (the file read as
//    CP932 holds nothing at all): Bad_First_Line_Message.
//    An empty or blank first line is not such a line: it is one empty value,
//    so the table has one column.
//  - the CSV file cannot be opened or read because access is denied (a
//    spreadsheet holds it): Sheet_In_Use_Message
//  - a work file (work_path, the new send file) that cannot be made or
//    written for want of room: Disk_Full_Message; for another reason:
//    Work_Dir_Write_Message with app_dir and the system's reason
//  - the CSV file read differently from one reading to the next (it was
//    changed during the conversion): Source_Changed_Message
//  - more than kMax_Csv_Count lines or first-record values:
//    Too_Many_Lines_Message or Too_Many_Columns_Message (Csv_Error_Message
//    of the code and how many there are), the count also to ctx.noticed,
//    which may ask for no message (tell_limits)
//  - anything else: Csv_Error_Message with a Csv_Error code.
// `work_dir_failed` is set for a work file and a changed CSV file: the CSV
// file's content is not to blame, and the caller adds nothing.
// On every failure send_path is as it was; the progress panel is left as it
// was when the failure happened.
bool Conv_Csv(Conv_Ctx& ctx, const std::string& path, std::string& viewer_title,
              bool* work_dir_failed = nullptr);

class Row_Source;  // convert/row_source.h

// Converts the sheet that `rows` reads (a workbook's, src/sheet) into viewer
// data at send_path, as Conv_Csv does a CSV file, sharing its column widths,
// limits, title, header and last phase. `path` is the workbook's, for the
// messages. The table is the sheet's used range: up to the last row and the
// last column that hold a value; empty rows and columns inside it are sent
// empty. Every value is converted from UTF-8 to CP932 by the program's
// decoder (decoder.h), each line break in it sent as one blank. True when
// send_path holds the complete result; then, through ctx.host, the
// replacement notice (Replaced_Message; its line is the sheet's row; not
// when ctx.tell_source is false), the line breaks sent as blanks
// (Line_Breaks_Message) and the formulas without a saved value
// (Uncached_Formulas_Message), each when there were any; the line breaks
// also to ctx.noticed, the replacements to ctx.read_as (read as UTF-8).
// ctx.encoding is not used. False when the conversion stopped, after its message:
//  - a sheet with no value: Empty_Sheet_Message
//  - more than 32767 rows or columns in the used range: Too_Many_Lines_Message
//    or Too_Many_Columns_Message, as for a CSV file (the rows read to the
//    end to count them)
//  - the workbook cannot be read on: the source's own message
//    (Row_Source::Failure)
//  - a work file that cannot be written: as for Conv_Csv, with
//    `work_dir_failed`.
// On every failure send_path is as it was, and the work files written are
// removed, as for Conv_Csv.
bool Conv_Sheet(Conv_Ctx& ctx, Row_Source& rows, const std::string& path, std::string& viewer_title,
                bool* work_dir_failed = nullptr);

}  // namespace korvend
