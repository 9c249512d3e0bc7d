#include "sheet/kept_rows.h"

namespace korvend {

void Kept_Rows::Drop() {
  std::string().swap(text_);
  std::vector<std::uint32_t>().swap(cell_ends_);
  std::vector<Kept_Row>().swap(rows_);
  keeping_ = complete_ = false;
}

std::int64_t Kept_Rows::Cost() const {
  return static_cast<std::int64_t>(text_.capacity() + cell_ends_.capacity() * sizeof(std::uint32_t) +
                                   rows_.capacity() * sizeof(Kept_Row));
}

bool Kept_Rows::Rewind() {
  next_ = 0;
  if (complete_) {
    replaying_ = true;
    return true;
  }
  replaying_ = false;
  Drop();
  if (!source_.Rewind()) return false;
  keeping_ = true;
  return true;
}

bool Kept_Rows::Next_Row(Source_Row& row) {
  if (replaying_) {
    if (next_ >= rows_.size()) return false;
    const Kept_Row& kept = rows_[next_++];
    row.number = kept.number;
    row.cells.resize(kept.cells);
    std::uint32_t start = kept.first_cell == 0 ? 0 : cell_ends_[kept.first_cell - 1];
    for (std::uint32_t i = 0; i < kept.cells; ++i) {
      const std::uint32_t end = cell_ends_[kept.first_cell + i];
      row.cells[i].assign(text_, start, end - start);
      start = end;
    }
    return true;
  }
  const bool got = source_.Next_Row(row);
  if (!keeping_) return got;
  if (!got) {
    keeping_ = false;
    if (source_.Failure().empty()) {
      complete_ = true;
      total_ = source_.Total_Bytes();
      uncached_end_ = source_.Uncached_Formulas();
    } else {
      Drop();
    }
    return false;
  }
  std::size_t size = 0;
  for (const auto& cell : row.cells) size += cell.size();
  // Past the limit nothing is kept.
  if (static_cast<std::int64_t>(text_.size() + size +
                                (cell_ends_.size() + row.cells.size()) * sizeof(std::uint32_t) +
                                (rows_.size() + 1) * sizeof(Kept_Row)) > kMax_Kept_Bytes) {
    Drop();
    return true;
  }
  rows_.push_back({row.number, source_.Read_Bytes(), source_.Uncached_Formulas(),
                   static_cast<std::uint32_t>(cell_ends_.size()),
                   static_cast<std::uint32_t>(row.cells.size())});
  for (const auto& cell : row.cells) {
    text_ += cell;
    cell_ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  if (Cost() > kMax_Kept_Bytes) Drop();  // the buffers' own growth
  return true;
}

std::int64_t Kept_Rows::Read_Bytes() const {
  if (!replaying_) return source_.Read_Bytes();
  return next_ == 0 ? 0 : rows_[next_ - 1].read_bytes;
}

std::int64_t Kept_Rows::Uncached_Formulas() const {
  if (!replaying_) return source_.Uncached_Formulas();
  if (next_ >= rows_.size()) return uncached_end_;  // with the formulas of rows that hold no value
  return next_ == 0 ? 0 : rows_[next_ - 1].uncached;
}

}  // namespace korvend
