/*
 * Parses a whole viewer data file into a table and draws that table as text. Read_Viewer_Table
 * takes lines from Line_Cutter one by one; the line number decides between header and widths, and
 * after that a flag alternates between "A" and "D" records. Fully quoted "D" lines go through
 * Read_Quoted_Row, which needs the column count from the "W" record, and the other lines through
 * Split_Record. A broken rule ends the loop early with the line and reason stored in the table, so
 * the partial result can still be drawn. Format_Viewer_Table reads the table without changing it.
 */
#include "convert/viewer_table.h"

#include <algorithm>

#include "base/text.h"
#include "convert/messages.h"
#include "convert/viewer_data.h"

namespace korvend {

namespace {

constexpr char kEnd_Byte = '\x1A';
constexpr std::size_t kStamp_Bytes = 16;  // "yyyy/mm/dd hh:mm"
constexpr int kMax_Width = 9999;          // wider than any screen; keeps the layout's sums small

// Cuts `bytes` into lines at CR LF, LF or CR.
class Line_Cutter {
 public:
  explicit Line_Cutter(std::string_view bytes) : rest_(bytes) {}
  // The view given out points into the caller's bytes and holds no line end. Bytes that end in a
  // line end give no extra empty line after it, while two line ends in a row give an empty line
  // between them.
  bool Next(std::string_view& line) {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      line = rest_;
      rest_ = {};
      unended_ = true;
      return true;
    }
    line = rest_.substr(0, end);
    std::size_t skip = end + 1;
    if (rest_[end] == '\r' && skip < rest_.size() && rest_[skip] == '\n') ++skip;
    rest_.remove_prefix(skip);
    return true;
  }
  // The line given last had no line end: the file ends in its middle.
  bool Unended() const { return unended_; }

 private:
  std::string_view rest_;
  bool unended_ = false;
};

// A "D" record as the conversions write it: "D","v1",...,"vn".
constexpr std::string_view kQuoted_Row_Start = "\"D\",\"";
constexpr std::string_view kSeparator = "\",\"";

// The line must be longer than the start text so that the closing quote is not the opening quote
// of the first value: "D","" is the shortest line accepted and holds one empty value.
bool Is_Quoted_Row(std::string_view line) {
  return line.size() > kQuoted_Row_Start.size() && line.substr(0, kQuoted_Row_Start.size()) == kQuoted_Row_Start &&
         line.back() == '"';
}

// The cells of a quoted "D" record read for `columns` columns: the first
// separators from the left separate, at most columns - 1 of them, and the
// last value runs to the closing quote. True when another choice of
// separators gives another reading: the separators taken from the right
// (the latest possible choice, as the first ones are the earliest) differ.
bool Read_Quoted_Row(std::string_view line, int columns, std::vector<std::string>& cells) {
  const std::string_view values =
      line.substr(kQuoted_Row_Start.size(), line.size() - kQuoted_Row_Start.size() - 1);
  // With 2 columns and the values a","b","c one separator is wanted. From the left it is found at
  // 1, giving the cells a and b","c; from the right it is found at 5. The positions differ, so the
  // row is ambiguous. With fewer separators than wanted, both searches normally find the same ones
  // and the row is just shorter.
  const std::size_t wanted = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
  const std::size_t step = kSeparator.size();
  std::vector<std::size_t> left;
  for (std::size_t at = values.find(kSeparator); at != std::string_view::npos && left.size() < wanted;
       at = values.find(kSeparator, at + step))
    left.push_back(at);
  std::vector<std::size_t> right;  // from the last one back
  for (std::size_t at = values.rfind(kSeparator); at != std::string_view::npos && right.size() < left.size();) {
    right.push_back(at);
    // Without this test at - step would wrap below zero and the search would start again from the
    // end.
    if (at < step) break;
    at = values.rfind(kSeparator, at - step);
  }
  std::reverse(right.begin(), right.end());
  cells.clear();
  std::size_t from = 0;
  for (const std::size_t at : left) {
    cells.emplace_back(values.substr(from, at - from));
    from = at + step;
  }
  cells.emplace_back(values.substr(from));
  return right != left;
}

bool Parse_Width(const std::string& text, int& width) {
  // Six digits at most keep the sum far inside a long. 012000 is accepted and held to 9999, while
  // a seven-digit text is refused even if it is all zeros.
  if (text.empty() || text.size() > 6) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  width = value > kMax_Width ? kMax_Width : static_cast<int>(value);
  return true;
}

// The type comes from the file and goes into a message, so it is cut to 8 bytes, and bytes outside
// printable ASCII become question marks.
std::string Quoted_Type(const std::vector<std::string>& fields) {
  if (fields.empty()) return Empty_Line_Text();
  std::string type = fields.front().substr(0, 8);
  for (char& c : type)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return "\"" + type + "\"";
}

}  // namespace

bool Split_Record(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t pos = 0;
  while (true) {
    if (pos < line.size() && line[pos] == '"') {
      // Quoted: to the first quote followed by a comma or the line's end.
      std::size_t close = pos + 1;
      // A quote followed by anything but a comma or the line's end is text: in "a"b",c the quote
      // before b is passed over, and the fields are a"b and c.
      while (true) {
        close = line.find('"', close);
        if (close == std::string_view::npos) return false;
        if (close + 1 == line.size() || line[close + 1] == ',') break;
        ++close;
      }
      fields.emplace_back(line.substr(pos + 1, close - pos - 1));
      pos = close + 1;
    } else {
      const std::size_t comma = line.find(',', pos);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      fields.emplace_back(line.substr(pos, end - pos));
      pos = end;
    }
    if (pos >= line.size()) return true;
    // After a comma at the line's end pos equals the size, and one more round adds an empty field.
    // An empty line also gives one empty field, so a successful split never leaves the list empty.
    ++pos;  // the comma
  }
}

Viewer_Table Read_Viewer_Table(std::string_view bytes) {
  Viewer_Table table;
  Line_Cutter lines(bytes);
  std::string_view line;
  std::vector<std::string> fields;
  int number = 0;
  // Returns a copy of the table as filled so far; number is read at the call, so it must already
  // name the line to report.
  const auto stop = [&](std::string reason) {
    table.stop_line = number;
    table.stop_reason = std::move(reason);
    return table;
  };
  bool expect_d = false;  // an "A" record has been read, its "D" record is next
  while (lines.Next(line)) {
    ++number;
    // Tested before the line is counted or checked for a missing line end, so an end mark as the
    // last byte does not make the file look cut short.
    if (!line.empty() && line.front() == kEnd_Byte) break;
    // Must come before Split_Record, which would end a value at any quote followed by a comma. No
    // field count check is needed here, since Read_Quoted_Row gives at most one cell per column.
    if (expect_d && Is_Quoted_Row(line)) {
      std::vector<std::string> cells;
      if (Read_Quoted_Row(line, table.Columns(), cells)) table.ambiguous_rows.push_back(table.rows.size());
      table.rows.push_back(std::move(cells));
      expect_d = false;
      ++table.lines_read;
      if (lines.Unended()) return stop(Cut_Short_Text());
      continue;
    }
    if (!Split_Record(line, fields)) return stop(Unclosed_Quote_Text());
    const std::string type = fields.front();
    if (number == 1) {
      if (type != "F") return stop(First_Not_F_Text(Quoted_Type(fields)));
      if (fields.size() != 6)
        return stop(F_Field_Count_Text(static_cast<long long>(fields.size())));
      const std::string& stamp = fields[3];
      if (stamp.size() == kTitle_Bytes + 1 + kStamp_Bytes && stamp[kTitle_Bytes] == ' ') {
        table.title = stamp.substr(0, kTitle_Bytes);
        table.date = stamp.substr(kTitle_Bytes + 1);
      } else {
        table.title = stamp;
      }
      table.header_columns = fields[4];
      table.header_rows = fields[5];
      table.has_header = true;
    } else if (number == 2) {
      if (type != "W") return stop(Second_Not_W_Text(Quoted_Type(fields)));
      for (std::size_t i = 1; i < fields.size(); ++i) {
        int width = 0;
        if (!Parse_Width(fields[i], width))
          return stop(Width_Not_Number_Text(static_cast<long long>(i)));
        table.widths.push_back(width);
      }
      if (table.widths.empty()) return stop(No_Widths_Text());
    } else {
      const char* wanted = expect_d ? "D" : "A";
      if (type != wanted)
        return stop(Out_Of_Place_Text(wanted, Quoted_Type(fields)));
      if (fields.size() - 1 > table.widths.size())
        return stop(Too_Many_Values_Text(type, static_cast<long long>(fields.size() - 1), table.Columns()));
      if (expect_d) {
        table.rows.emplace_back(fields.begin() + 1, fields.end());
      } else if (table.alignments.empty()) {
        // Only the first "A" record sets the alignments; later ones are checked for type and count
        // alone. Missing entries are filled with "l".
        table.alignments.assign(fields.begin() + 1, fields.end());
        table.alignments.resize(table.widths.size(), "l");
      }
      expect_d = !expect_d;
    }
    ++table.lines_read;
    if (lines.Unended()) return stop(Cut_Short_Text());
  }
  // What is missing at the end is missing on the line after the last record.
  number = static_cast<int>(table.lines_read) + 1;
  if (!table.has_header) return stop(No_F_Record_Text());
  if (table.widths.empty()) return stop(No_W_Record_Text());
  if (expect_d) return stop(No_D_Record_Text());
  if (table.alignments.empty()) table.alignments.assign(table.widths.size(), "l");
  return table;
}

std::string Fit_Cell(std::string_view cell, int width) {
  std::size_t end = 0;
  const std::size_t limit = width > 0 ? static_cast<std::size_t>(width) : 0;
  while (end < cell.size()) {
    const std::size_t size = Is_Lead_Byte(static_cast<unsigned char>(cell[end])) ? 2 : 1;
    // With width 5, three double-byte characters are cut to two, 4 bytes. A lead byte at the very
    // end without its trail byte is dropped as well.
    if (end + size > limit || end + size > cell.size()) break;
    end += size;
  }
  return std::string(cell.substr(0, end));
}

std::string Format_Viewer_Table(const Viewer_Table& table, std::size_t max_rows) {
  std::string out;
  if (table.has_header) {
    out += "Title: " + table.title + (table.date.empty() ? "" : "  Date: " + table.date) + "\n";
  }
  out += Num_Digits(table.Columns()) + " columns, " + Num_Digits(static_cast<long long>(table.rows.size())) +
         " rows";
  // The header's own counts are shown beside the counted ones because reading never compares them.
  if (table.has_header) out += " (header: " + table.header_columns + " columns, " + table.header_rows + " rows)";
  out += "\n";
  if (!table.widths.empty()) {
    const auto drawn = [&](int column) { return std::min(table.widths[column], kMax_Drawn_Width); };
    const auto cell_text = [&](std::string_view cell, int column) {
      const int width = drawn(column);
      const std::string fitted = Fit_Cell(cell, width);
      const int room = width - static_cast<int>(fitted.size());
      const std::string& align = column < static_cast<int>(table.alignments.size()) ? table.alignments[column] : "l";
      // Fit_Cell never returns more than width bytes, so room is not negative. When centring, an
      // odd blank goes to the right: room 5 gives 2 left and 3 right.
      const int left = align == "r" ? room : align == "c" ? room / 2 : 0;
      return std::string(left, ' ') + fitted + std::string(room - left, ' ');
    };
    std::string rule = "+";
    for (int c = 0; c < table.Columns(); ++c) rule += std::string(drawn(c), '-') + "+";
    rule += "\n";
    std::string widths_line = "|";
    for (int c = 0; c < table.Columns(); ++c) {
      const std::string& align = c < static_cast<int>(table.alignments.size()) ? table.alignments[c] : "l";
      widths_line += cell_text(Num_Digits(table.widths[c]) + align, c) + "|";
    }
    out += widths_line + "\n" + rule;
    std::size_t shown = 0;
    bool marked = false;
    // One pass is enough because the indices ascend in the same order as the rows; unsorted
    // indices would lose marks.
    auto ambiguous = table.ambiguous_rows.begin();
    for (const auto& row : table.rows) {
      if (max_rows && shown == max_rows) break;
      while (ambiguous != table.ambiguous_rows.end() && *ambiguous < shown) ++ambiguous;
      const bool mark = ambiguous != table.ambiguous_rows.end() && *ambiguous == shown;
      marked = marked || mark;
      std::string line = mark ? "!" : "|";
      // A row shorter than the column count is drawn with blank cells.
      for (int c = 0; c < table.Columns(); ++c)
        line += cell_text(c < static_cast<int>(row.size()) ? std::string_view(row[c]) : std::string_view(), c) + "|";
      out += line + "\n";
      ++shown;
    }
    out += rule;
    if (marked) out += "Rows marked ! hold \",\" inside a value: the Zaurus may show them otherwise\n";
    if (shown < table.rows.size())
      out += "... and " + Num_Digits(static_cast<long long>(table.rows.size() - shown)) + " more rows\n";
  }
  if (!table.Complete())
    out += "Stopped at line " + Num_Digits(table.stop_line) + ": " + table.stop_reason + "\n";
  return out;
}

}  // namespace korvend
