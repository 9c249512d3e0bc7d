/*
 * Checks that Progress shows a position as a rounded percentage and tells the host only of
 * changes. The first test walks totals from 1 to 2^33 up and back, against integer arithmetic of
 * its own; the second gives a total of zero. Start comes first in both, since its caption opens
 * the step under which Recording_Host lists the percentages.
 */
#include "convert/progress.h"

#include <gtest/gtest.h>

#include "recording_host.h"

namespace korvend {
namespace {

// position x 100 / total to the nearest whole number, halves rounded up.
int Expected_Percent(std::int64_t position, std::int64_t total) {
  const std::int64_t hundredths = position * 10000 / total;  // exact enough to decide the rounding
  const std::int64_t whole = hundredths / 100;
  // Compares without division, so an exact half is not lost: 1 of 200 gives 200 >= 200 and rounds
  // to 1, while 1 of 201 gives 200 >= 201 and stays 0.
  const bool half_or_more = position * 200 >= (2 * whole + 1) * total;
  return static_cast<int>(whole + (half_or_more ? 1 : 0));
}

TEST(Progress, GaugeFollowsThePositionAndShowsOnlyChanges) {
  for (std::int64_t total : {1LL, 2LL, 3LL, 7LL, 199LL, 200LL, 201LL, 12345LL, 1LL << 33}) {
    SCOPED_TRACE(total);
    test::Recording_Host host;
    Progress progress(host);
    progress.Start("step", total);
    ASSERT_EQ(host.percent, 0);
    // Keeps a total of 2^33 to about 5000 positions. The last position may then fall short of the
    // total.
    const std::int64_t step = total > 5000 ? total / 4999 : 1;
    int shown = 0;
    // Starts at 1 for the 0 that Start shows.
    std::size_t calls = 1;
    for (std::int64_t pos = 0; pos <= total; pos += step) {
      progress.Set_Position(pos);
      const int expected = Expected_Percent(pos, total);
      ASSERT_EQ(host.percent, expected) << "at " << pos;
      if (expected != shown) ++calls;
      shown = expected;
    }
    EXPECT_EQ(host.Steps().at(0).second.size(), calls) << "each value once";
    for (std::int64_t pos = total; pos >= 0; pos -= step) {  // and back
      progress.Set_Position(pos);
      ASSERT_EQ(host.percent, Expected_Percent(pos, total)) << "back at " << pos;
    }
    progress.Set_Position(total);
    shown = 100;
    // Counted once the gauge is at 100, so that neither Advance nor Finish may add a value.
    calls = host.Steps().at(0).second.size();
    progress.Advance(total);  // beyond the total: held to it
    EXPECT_EQ(host.percent, 100);
    progress.Finish();
    EXPECT_FALSE(host.visible);
    EXPECT_EQ(host.Steps().at(0).second.size(), calls) << "nothing new to show";
  }
}

TEST(Progress, ZeroTotalLeavesTheGauge) {
  test::Recording_Host host;
  Progress progress(host);
  progress.Start("empty", 0);
  progress.Advance(10);
  progress.Finish(false);
  EXPECT_EQ(host.events, (std::vector<std::string>{"caption:empty", "show", "percent:0"}));
  EXPECT_EQ(host.yields, 1);
  EXPECT_TRUE(host.visible) << "Finish(false) keeps the panel";
}

}  // namespace
}  // namespace korvend
