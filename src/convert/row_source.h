// A table read row by row from somewhere other than a CSV file: what the
// spreadsheet readers (src/sheet) hand to the CSV conversion (Conv_Sheet,
// csv_conv.h), so that a sheet goes through the same phases as a CSV file.
//
// The rows come in order, each with its 0-based number; the rows between two
// that are given are empty, and so are the cells after the last one given
// (a source drops trailing empty cells and never gives an empty row, so a
// repeated empty tail costs nothing). Values are UTF-8 text as the
// spreadsheet shows them; a line break in a value is LF, CR LF or CR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvend {

struct Source_Row {
  std::int64_t number = 0;         // 0-based; above the previous row's
  std::vector<std::string> cells;  // UTF-8; the last one is not empty
};

class Row_Source {
 public:
  virtual ~Row_Source() = default;
  // Back to before the first row (the conversion reads the rows twice).
  // False when the source cannot be read again; Failure() then says why.
  virtual bool Rewind() = 0;
  // The next row that holds a value. False at the end, and when reading
  // failed, which Failure() then tells.
  virtual bool Next_Row(Source_Row& row) = 0;
  // Why the last call failed (a message, CP932); empty when it did not.
  virtual const std::string& Failure() const = 0;
  // The progress of the reading: bytes so far, out of about how many.
  virtual std::int64_t Read_Bytes() const = 0;
  virtual std::int64_t Total_Bytes() const = 0;
  // Formulas met since the last Rewind that had no value saved with them
  // (each given as an empty value).
  virtual std::int64_t Uncached_Formulas() const = 0;
};

}  // namespace korvend
