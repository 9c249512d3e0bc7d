// The PC Viewer data file: records, the field reader and the viewer-data test.
//
// A viewer data file is CP932 text of CR LF lines. Each line is a record of
// fields, each in double quotes, joined by single commas with no blanks; the
// text between the quotes is written as it is, with no escaping. The first
// field is the record type:
//   "F"  header: "F","1"," ","<title, 18 bytes> <yyyy/mm/dd hh:mm>","<columns>","<rows>"
//   "W"  one width per column, in bytes
//   "A"  one "l" per column
//   "D"  one cell text per column
// in the order F, W, then an A and a D record for every row.
//
// Reading comma-separated values: Field_Reader reads a file as one stream of
// values, in which both a comma and a line end (CR LF, LF or CR) separate
// values. It works through the file's buffer, so a value may be as long as
// the file without costing memory: the value's bytes are handed to a sink.
// It counts the line ends that it turns into blanks inside quoted values, so
// that the CSV conversion knows how many of the file's lines are one record
// continued (a spreadsheet's multi-line cell) without reading the file again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "base/byte_io.h"

namespace korvend {

inline constexpr std::size_t kTitle_Bytes = 18;

// The title cut or filled with half-width spaces to exactly 18 bytes, fit to
// stand between the quotes of the F record's fourth field:
//  - The cut is at a character: a double-byte character that the 18th byte
//    would split becomes a blank, and so does any lead byte without its trail
//    byte (nothing is left of half a character).
//  - A byte that would change the record's structure or end the data early
//    becomes a blank: the double quote (it would close the field), every
//    control byte 0x00-0x1F (CR and LF end the record, NUL ends a C string
//    on the Zaurus, 0x1A is the transfer's end mark) and DEL (0x7F). None of
//    them is a trail byte, so no double-byte character is touched.
// A title is blanked rather than refused: it is a label, and the conversion
// has written its rows when the header is made. Fitting a fitted title
// changes nothing.
std::string Fit_Title(std::string_view title);

// "yyyy/mm/dd hh:mm", zero-filled, 24-hour clock; always 16 bytes (values
// outside their ranges are held to them).
std::string Stamp_Text(const Local_Time& when);

// The records, each with its CR LF. The F record fits `title` itself
// (Fit_Title), whatever the caller did: its fourth field is always the 18
// bytes, a blank and the 16 of the stamp, and the record one line of six
// fields.
std::string F_Record(std::string_view title, const Local_Time& when, std::int64_t columns,
                     std::int64_t rows);
std::string W_Record(const std::vector<int>& widths);
std::string A_Record(int columns);
std::string D_Record(const std::vector<std::string>& cells);

// Reads values from a file, one at a time. The rules, as a spreadsheet's CSV
// file is meant:
//  - Blanks (0x20) in front of a value are skipped.
//  - A value that begins with a double quote runs to the closing quote; it may
//    hold commas, blanks and line ends. A doubled quote inside it ("") is one
//    quote of the value. A line end inside it becomes one half-width space, so
//    that a value never holds a line end (a viewer record is one line).
//    Without a closing quote the value runs to the end of the file.
//  - Text between the closing quote and the next separator is part of the
//    value ("ab"cd gives abcd).
//  - Any other value runs up to the next comma or line end; a double quote in
//    its middle and blanks at its end are part of it.
//  - The separator after a value (comma or line end) is taken with it.
//  - An empty line gives one empty value; a comma at the end of a line, or at
//    the end of the file, is followed by one empty value.
//  - Reading when the file is at its end is a failure: callers test At_End.
class Field_Reader {
 public:
  explicit Field_Reader(In_File& file) : in_(file) {}

  bool At_End() { return !pending_empty_ && in_.At_End(); }

  // Reads the next value, handing its bytes to `sink`. False, with nothing
  // read, when the file is already at its end.
  bool Read_Field(Byte_Sink& sink);
  // The same, keeping at most `max_held` bytes of the value in `value`
  // (Last_Length still gives the whole length).
  bool Read_Field(std::string& value, std::size_t max_held = 1 << 20);

  // The byte length of the value read last.
  std::int64_t Last_Length() const { return length_; }
  // True when the value read last ended its line (at a line end or at the end
  // of the file), false when it ended at a comma.
  bool Last_Ended_Line() const { return ended_line_; }
  // How many line ends inside quoted values have become blanks so far, in all
  // values read (a value that held some: the count went up while it was read).
  std::int64_t Blanked_Line_Ends() const { return blanked_; }

 private:
  void Read_Quoted(Byte_Sink& sink);
  void Read_Plain(Byte_Sink& sink);
  void Emit(Byte_Sink& sink, const char* data, std::size_t size) {
    sink.Put(data, size);
    length_ += static_cast<std::int64_t>(size);
  }

  In_File& in_;
  std::int64_t length_ = 0;
  std::int64_t blanked_ = 0;
  bool ended_line_ = false;
  bool pending_empty_ = false;  // a comma ended the file: one empty value follows
};

// True when the file at `path` begins like a viewer data file: the first value
// of its first line is F and the first value of its second line is W, quoted
// or not. Nothing else is examined. False for a file that cannot be opened or
// ends before both values are read. The file is closed on every outcome.
bool Is_Viewer_Data(const std::string& path);
// The same test on an open reader (used by the fuzz targets).
bool Is_Viewer_Data(In_File& file);

}  // namespace korvend
