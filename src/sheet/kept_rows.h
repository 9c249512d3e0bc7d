// A sheet's rows kept from the first reading for the second: the CSV
// conversion reads a table twice (its range, then its rows; Conv_Sheet), and
// parsing a workbook's XML again costs as much as the first time, where
// giving rows kept in memory costs next to nothing.
//
// Kept_Rows wraps a Row_Source. A pass that starts with Rewind reads the
// source and keeps each row's number and values (one string of all values,
// and where each ends), with the source's Read_Bytes, Total_Bytes and
// Uncached_Formulas at that row. When that pass reached the end without a
// failure, the next Rewind gives the kept rows again, with the same
// progress figures, without touching the source. Past kMax_Kept_Bytes the
// rows are dropped and every pass reads the source, as without Kept_Rows;
// memory is bounded by that limit (and the growth of the buffers below it). A failed pass keeps nothing: the
// next one reads the source again (and meets its failure again). The rows given are those the source gives,
// in every case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/row_source.h"

namespace korvend {

// The most that the kept rows' values and their index may take.
inline constexpr std::int64_t kMax_Kept_Bytes = 24ll << 20;

class Kept_Rows final : public Row_Source {
 public:
  explicit Kept_Rows(Row_Source& source) : source_(source) {}

  bool Rewind() override;
  bool Next_Row(Source_Row& row) override;
  const std::string& Failure() const override { return replaying_ ? none_ : source_.Failure(); }
  std::int64_t Read_Bytes() const override;
  std::int64_t Total_Bytes() const override { return replaying_ ? total_ : source_.Total_Bytes(); }
  std::int64_t Uncached_Formulas() const override;

  // Whether the rows of the last complete pass are kept (for the tests).
  bool Kept() const { return complete_; }

 private:
  struct Kept_Row {
    std::int64_t number;
    std::int64_t read_bytes;
    std::int64_t uncached;
    std::uint32_t first_cell;  // into cell_ends_
    std::uint32_t cells;
  };
  void Drop();
  std::int64_t Cost() const;

  Row_Source& source_;
  std::string text_;                      // every kept value, one after the other
  std::vector<std::uint32_t> cell_ends_;  // where each value ends in text_
  std::vector<Kept_Row> rows_;
  std::int64_t total_ = 0, uncached_end_ = 0;  // the source's at the end of the kept pass
  bool keeping_ = false;                       // this pass keeps what it reads
  bool complete_ = false;                      // rows_ holds a whole pass
  bool replaying_ = false;
  std::size_t next_ = 0;  // the next kept row to give
  std::string none_;
};

}  // namespace korvend
