/*
 * Builds the lines of a viewer data file as strings and reads comma-separated values back out of a
 * file. The record functions return finished lines and share no state, with F_Record passing its
 * title and time through Fit_Title and Stamp_Text. Field_Reader hands each value's bytes to a sink
 * while it moves through the file, and keeps the length and line-end state of the last value for
 * its caller. Is_Viewer_Data relies on that state to find the start of the second line.
 */
#include "convert/viewer_data.h"

#include <cstdio>

#include "base/byte_scan.h"
#include "base/text.h"
#include "convert/chars.h"

namespace korvend {
namespace {

int Held(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Keeps the first bytes of a value in a string.
class Holding_Sink final : public Byte_Sink {
 public:
  Holding_Sink(std::string& value, std::size_t max_held) : value_(value), max_held_(max_held) {}
  void Put(const char* data, std::size_t size) override {
    // Bytes past the limit are dropped without an error; the reader's length still counts them,
    // because Emit adds the size after Put whatever the sink kept.
    if (value_.size() >= max_held_) return;
    const std::size_t room = max_held_ - value_.size();
    value_.append(data, size < room ? size : room);
  }

 private:
  std::string& value_;
  std::size_t max_held_;
};

}  // namespace

std::string Fit_Title(std::string_view title) {
  // A byte that the record cannot carry: see the header.
  const auto breaks_record = [](unsigned char c) { return c < 0x20 || c == '"' || c == 0x7F; };
  // The result starts as all blanks, so a byte is blanked simply by not copying it. With 17 ASCII
  // bytes and then a double-byte character, the lead byte at index 17 has no room for its trail
  // byte and position 17 stays a blank.
  std::string out(kTitle_Bytes, ' ');
  const std::size_t size = title.size() < kTitle_Bytes ? title.size() : kTitle_Bytes;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (Is_Lead_Byte(c)) {
      // Kept only with its trail byte, and only when both are inside the 18.
      if (i + 1 < size && Is_Trail_Byte(static_cast<unsigned char>(title[i + 1]))) {
        out[i] = title[i];
        out[i + 1] = title[i + 1];
        ++i;
      }
    } else if (!breaks_record(c)) {
      out[i] = title[i];
    }
  }
  return out;
}

std::string Stamp_Text(const Local_Time& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", Held(when.year, 0, 9999),
                Held(when.month, 1, 12), Held(when.day, 1, 31), Held(when.hour, 0, 23),
                Held(when.minute, 0, 59));
  return text;
}

std::string F_Record(std::string_view title, const Local_Time& when, std::int64_t columns,
                     std::int64_t rows) {
  std::string out = "\"F\",\"1\",\" \",\"";
  out.append(Fit_Title(title)).append(" ").append(Stamp_Text(when));
  out.append("\",\"").append(Num_Digits(columns)).append("\",\"").append(Num_Digits(rows));
  out.append("\"").append(kLine_End);
  return out;
}

std::string W_Record(const std::vector<int>& widths) {
  std::string out = "\"W\"";
  for (int w : widths) out.append(",\"").append(Num_Digits(w)).append("\"");
  out.append(kLine_End);
  return out;
}

std::string A_Record(int columns) {
  std::string out = "\"A\"";
  // Three bytes for the type, four per column and two for the line end: 2 columns need 13. A
  // negative count is held to 0 before the multiplication, as the cast would turn it into a huge
  // size.
  out.reserve(3 + static_cast<std::size_t>(columns > 0 ? columns : 0) * 4 + 2);
  for (int i = 0; i < columns; ++i) out.append(",\"l\"");
  out.append(kLine_End);
  return out;
}

std::string D_Record(const std::vector<std::string>& cells) {
  std::string out = "\"D\"";
  for (const auto& cell : cells) out.append(",\"").append(cell).append("\"");
  out.append(kLine_End);
  return out;
}

// ---- Field_Reader

bool Field_Reader::Read_Field(Byte_Sink& sink) {
  length_ = 0;
  ended_line_ = false;
  // For a file that ends in "a," the first call returns a and the second returns this empty value,
  // without touching the file.
  if (pending_empty_) {
    pending_empty_ = false;
    ended_line_ = true;
    return true;
  }
  if (in_.At_End()) return false;
  while (in_.Peek() == ' ') in_.Skip(1);
  if (in_.Peek() == '"') {
    in_.Skip(1);
    Read_Quoted(sink);
  }
  // Also runs after a quoted value: it adds any text behind the closing quote, takes the separator
  // and sets ended_line_.
  Read_Plain(sink);
  return true;
}

bool Field_Reader::Read_Field(std::string& value, std::size_t max_held) {
  value.clear();
  Holding_Sink keep(value, max_held);
  return Read_Field(keep);
}

void Field_Reader::Read_Quoted(Byte_Sink& sink) {
  for (;;) {
    const std::string_view w = in_.Window();
    if (w.empty()) return;  // no closing quote: the value ends with the file
    const char* p = w.data();
    const char* const e = p + w.size();
    // Searching by bytes is sound in CP932, where trail bytes start at 0x40, above the quote,
    // comma, CR and LF.
    p = Find_First_Of(p, e, '"', '\r', '\n');
    const auto run = static_cast<std::size_t>(p - w.data());
    if (run) Emit(sink, w.data(), run);
    in_.Skip(run);
    // The window ended before the value did, so the search goes on in the next one.
    if (p == e) continue;
    if (*p == '"') {
      in_.Skip(1);
      if (in_.Peek() != '"') return;  // the closing quote
      in_.Skip(1);
      Emit(sink, "\"", 1);
    } else {
      in_.Skip_Line_End();
      Emit(sink, " ", 1);
      ++blanked_;
    }
  }
}

void Field_Reader::Read_Plain(Byte_Sink& sink) {
  for (;;) {
    const std::string_view w = in_.Window();
    if (w.empty()) {
      ended_line_ = true;  // the file ends the value
      return;
    }
    const char* p = w.data();
    const char* const e = p + w.size();
    p = Find_First_Of(p, e, ',', '\r', '\n');
    const auto run = static_cast<std::size_t>(p - w.data());
    if (run) Emit(sink, w.data(), run);
    in_.Skip(run);
    if (p == e) continue;
    if (*p == ',') {
      in_.Skip(1);
      if (in_.At_End()) pending_empty_ = true;
    } else {
      in_.Skip_Line_End();
      ended_line_ = true;
    }
    return;
  }
}

// ---- viewer-data test

bool Is_Viewer_Data(In_File& file) {
  // Reading starts where the file stands and does not go back, so the caller finds it moved
  // afterwards.
  Field_Reader reader(file);
  std::string value;
  // Two held bytes are enough: a longer value such as FX is kept as FX and fails the comparison.
  if (!reader.Read_Field(value, 2) || value != "F" || reader.Last_Length() != 1) return false;
  // The rest of the first line goes unread. A value that ended its line has
  // taken the line end already, and the next line is the second.
  if (!reader.Last_Ended_Line()) file.Read_Line(nullptr);
  if (!reader.Read_Field(value, 2)) return false;
  return value == "W" && reader.Last_Length() == 1;
}

bool Is_Viewer_Data(const std::string& path) {
  In_File file;
  if (!file.Open(path)) return false;
  return Is_Viewer_Data(file);
}

}  // namespace korvend
