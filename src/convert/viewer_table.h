// A viewer data file read back as the table that the Zaurus's PC Viewer shows.
//
// Reading is lenient about the form of a field and strict about the records'
// order. A field is either quoted, running from its opening quote to the
// first quote that is followed by a comma or by the end of the line (the
// format has no escaping, so a quote elsewhere is part of the text), or bare,
// running to the next comma; both forms are accepted, as by the viewer-data
// test. Lines end at CR LF, a bare LF or a bare CR; a last line without a
// line end is read but stops the reading (the file is cut short). A line that
// begins with the end byte 1A (the mark that the transfer appends) ends the
// data.
//
// The records must come as: one "F" header with six fields, one "W" record
// whose fields are the column widths as decimal digits, then an "A" and a "D"
// record for every row; every "A" and "D" record has at most one field per
// column (a shorter last row is what a CSV file that ends early gives). At
// the first record that breaks these rules, reading stops: the table holds
// everything before it, and `stop_line` and `stop_reason` say where and why.
// Nothing in the bytes can make reading fail otherwise.
//
// A "D" record as the conversions write it ("D","v1",...,"vn": every field
// quoted, the line ending with a quote) is read with the column count of the
// "W" record. The values are written without escaping, so a value may hold
// quotes and commas, even the separator "," itself; only "," (quote, comma,
// quote) can separate two values, and the last value runs to the record's
// closing quote. A record with no more separators than columns less one has
// one reading (a one-column record always has). A record with more can be
// read more than one way: it is read as a reader that takes the fields from
// the left would read it (the first separators separate, the last value takes
// the rest), and its row is listed in `ambiguous_rows`, as the PDA may show
// it otherwise. Other forms of a "D" record are read field by field as above.
//
// All text stays CP932 bytes; `stop_reason` is a CP932 text for the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvend {

struct Viewer_Table {
  bool has_header = false;        // an "F" record was read
  std::string title;              // the 18 title bytes of the header, or all of field 4 when it has no date
  std::string date;               // "yyyy/mm/dd hh:mm", empty when field 4 holds none
  std::string header_columns;     // field 5 of the header, as written
  std::string header_rows;        // field 6 of the header, as written
  std::vector<int> widths;        // one per column, from the "W" record
  std::vector<std::string> alignments;  // one per column, from the first "A" record ("l")
  std::vector<std::vector<std::string>> rows;  // the "D" records' cells, at most one per column
  std::vector<std::size_t> ambiguous_rows;     // indices into rows, ascending: records with several readings
  std::int64_t lines_read = 0;    // records taken
  int stop_line = 0;              // 1-based line where reading stopped; 0: read to the end
  std::string stop_reason;        // CP932, empty when read to the end

  int Columns() const { return static_cast<int>(widths.size()); }
  bool Complete() const { return stop_line == 0; }
};

// The table held in `bytes` (a whole viewer data file).
Viewer_Table Read_Viewer_Table(std::string_view bytes);

// The fields of one record line (without its line end), by the rule above.
// False when a quoted field has no closing quote.
bool Split_Record(std::string_view line, std::vector<std::string>& fields);

// The widest a column is drawn, in half-width characters: a wider column is
// drawn this wide (the preview window scrolls its cells; the terminal text
// cuts them), so a width of 9999 costs no more than this.
inline constexpr int kMax_Drawn_Width = 80;

// The table as text for a terminal, CP932 lines ended by LF:
//   the title and date, the counts, then the table, each column cut or
//   filled to its width in half-width columns, at most kMax_Drawn_Width (a
//   double-byte character is never split; one that does not fit is left out
//   and the cell filled with blanks) and set by its alignment ("r" right, "c"
//   centre, anything else left), columns between "|" marks, a row of
//   `ambiguous_rows` starting with "!" instead, and last, when reading
//   stopped, where.
// Rows beyond `max_rows` (0: all) are left out with a line that says so.
std::string Format_Viewer_Table(const Viewer_Table& table, std::size_t max_rows = 0);

// A cell's bytes cut to at most `width` half-width columns at a character
// boundary.
std::string Fit_Cell(std::string_view cell, int width);

}  // namespace korvend
