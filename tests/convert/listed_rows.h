// A sheet's rows held in a list (UTF-8 values), read again at each Rewind:
// a Row_Source for the tests of the sheet conversion.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/row_source.h"

namespace korvend::test {

class Listed_Rows final : public Row_Source {
 public:
  explicit Listed_Rows(std::vector<Source_Row> rows) : rows_(std::move(rows)) {}
  bool Rewind() override {
    next_ = 0;
    return true;
  }
  bool Next_Row(Source_Row& row) override {
    if (next_ == rows_.size()) return false;
    row = rows_[next_++];
    return true;
  }
  const std::string& Failure() const override { return failure_; }
  std::int64_t Read_Bytes() const override { return static_cast<std::int64_t>(next_); }
  std::int64_t Total_Bytes() const override { return static_cast<std::int64_t>(rows_.size()); }
  std::int64_t Uncached_Formulas() const override { return 0; }

 private:
  std::vector<Source_Row> rows_;
  std::size_t next_ = 0;
  std::string failure_;
};

}  // namespace korvend::test
