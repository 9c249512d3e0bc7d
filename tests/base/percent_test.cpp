/*
 * Runs a table of parts and wholes through Rounded_Percent: a half rounds up, so 1 of 200 gives 1
 * but 1 of 201 gives 0, and a whole of zero or below gives 100.
 */
#include "base/percent.h"

#include <gtest/gtest.h>

namespace korvend {
namespace {

TEST(RoundedPercent, NearestWholeNumberWithinTheRange) {
  const struct {
    std::int64_t part, whole;
    int percent;
  } cases[] = {
      {0, 3, 0},    {1, 3, 33},   {2, 3, 67},   {1, 200, 1},  // 0.5 rounds up
      {1, 201, 0},  {3, 3, 100},  {-5, 3, 0},   {9, 3, 100},  // held to 0..whole
      {0, 0, 100},  {5, -1, 100},                             // nothing to do
      {(std::int64_t{1} << 55) - 1, std::int64_t{1} << 55, 100},
      {std::int64_t{1} << 54, std::int64_t{1} << 55, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rounded_Percent(c.part, c.whole), c.percent) << c.part << " of " << c.whole;
  }
}

}  // namespace
}  // namespace korvend
