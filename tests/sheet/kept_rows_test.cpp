// Kept_Rows: the second reading gives exactly what the first read, with the
// same progress and formula counts, and reads the source again whenever the
// first pass was not whole (a failure, a stop, too much to keep).
#include "sheet/kept_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvend::test {
namespace {

// Rows 0, 2, 4, ... of `cells` values each; Read_Bytes 100 per row given,
// one uncached formula per row given plus one in an empty row at the end.
class Fake_Source final : public Row_Source {
 public:
  Fake_Source(int rows, std::size_t value_bytes, int fail_at = -1)
      : rows_(rows), value_bytes_(value_bytes), fail_at_(fail_at) {}
  bool Rewind() override {
    ++rewinds;
    next_ = 0;
    failure_.clear();
    return true;
  }
  bool Next_Row(Source_Row& row) override {
    ++reads;
    if (next_ == fail_at_) {
      failure_ = "damaged";
      return false;
    }
    if (next_ >= rows_) {
      ended_ = true;
      return false;
    }
    row.number = 2 * next_;
    row.cells.assign(3, std::string(value_bytes_, static_cast<char>('a' + next_ % 26)));
    row.cells[1] = "";  // an empty value inside the row
    row.cells[2] = std::to_string(next_);
    ++next_;
    ended_ = false;
    return true;
  }
  const std::string& Failure() const override { return failure_; }
  std::int64_t Read_Bytes() const override { return 100 * next_; }
  std::int64_t Total_Bytes() const override { return 100 * rows_ + 7; }
  std::int64_t Uncached_Formulas() const override { return next_ + (ended_ ? 1 : 0); }

  int rewinds = 0, reads = 0;

 private:
  int rows_;
  std::size_t value_bytes_;
  int fail_at_;
  int next_ = 0;
  bool ended_ = false;
  std::string failure_;
};

struct Seen {
  std::vector<Source_Row> rows;
  std::vector<std::int64_t> read_bytes;
  std::int64_t total = 0, uncached = 0;
  std::string failure;
};

// One pass: every row up to `stop_after` (-1: to the end).
Seen Pass(Row_Source& source, int stop_after = -1) {
  Seen seen;
  EXPECT_TRUE(source.Rewind());
  seen.total = source.Total_Bytes();
  Source_Row row;
  while ((stop_after < 0 || static_cast<int>(seen.rows.size()) < stop_after) && source.Next_Row(row)) {
    seen.rows.push_back(row);
    seen.read_bytes.push_back(source.Read_Bytes());
  }
  seen.uncached = source.Uncached_Formulas();
  seen.failure = source.Failure();
  return seen;
}

void Expect_Same(const Seen& a, const Seen& b) {
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    EXPECT_EQ(a.rows[i].number, b.rows[i].number) << i;
    EXPECT_EQ(a.rows[i].cells, b.rows[i].cells) << i;
  }
  EXPECT_EQ(a.read_bytes, b.read_bytes);
  EXPECT_EQ(a.total, b.total);
  EXPECT_EQ(a.uncached, b.uncached);
  EXPECT_EQ(a.failure, b.failure);
}

TEST(KeptRowsTest, TheSecondPassGivesTheFirstsRowsWithoutReadingTheSource) {
  Fake_Source source(500, 40);
  Kept_Rows kept(source);
  const Seen first = Pass(kept);
  const int reads = source.reads;
  const Seen second = Pass(kept);
  EXPECT_TRUE(kept.Kept());
  EXPECT_EQ(source.rewinds, 1);
  EXPECT_EQ(source.reads, reads);
  Expect_Same(first, second);
  EXPECT_EQ(second.rows.size(), 500u);
  EXPECT_EQ(second.uncached, 501);  // the empty row's formula too
  // And what the source itself gives, every pass.
  Fake_Source plain(500, 40);
  Expect_Same(Pass(plain), second);
}

// A first pass that is not whole is not given again: the source is read anew.
TEST(KeptRowsTest, APassThatIsNotWholeIsReadFromTheSourceAgain) {
  struct Case {
    const char* what;
    int rows;
    std::size_t value_bytes;
    int fail_at;
    int stop_after;
  };
  const Case cases[] = {
      {"a failure in the middle", 50, 10, 20, -1},
      {"a pass stopped by its reader", 50, 10, -1, 10},
      {"more than kMax_Kept_Bytes", 4, static_cast<std::size_t>(kMax_Kept_Bytes / 3), -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake_Source source(c.rows, c.value_bytes, c.fail_at);
    Kept_Rows kept(source);
    Pass(kept, c.stop_after);
    EXPECT_FALSE(kept.Kept());
    const Seen second = Pass(kept);
    EXPECT_EQ(source.rewinds, 2);
    Fake_Source plain(c.rows, c.value_bytes, c.fail_at);
    Expect_Same(Pass(plain), second);
    if (c.fail_at >= 0) {
      EXPECT_EQ(second.failure, "damaged");
    }
  }
}

}  // namespace
}  // namespace korvend::test
