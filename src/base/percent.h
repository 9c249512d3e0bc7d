// The one rounding of a share to a whole percentage, for every gauge (the
// conversions' progress bar and the transfer's).
#pragma once

#include <cstdint>

namespace korvend {

// part x 100 / whole to the nearest whole number, halves rounded up, with
// `part` held to 0..whole. 100 when `whole` is 0 or less: nothing to do is
// all done. Exact for any whole up to 2^55 (36 PB).
constexpr int Rounded_Percent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return 100;
  if (part < 0) part = 0;
  if (part > whole) part = whole;
  return static_cast<int>((part * 200 + whole) / (2 * whole));
}

}  // namespace korvend
