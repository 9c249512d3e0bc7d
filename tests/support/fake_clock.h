// The tests' one clock: it moves only when a test moves it (`now`), or by
// `step` at every reading, and counts its readings. Its local time is
// `local`, the start of 1970 unless the test gives another.
#pragma once

#include <cstdint>

#include "base/host.h"

namespace korvend::test {

class Fake_Clock final : public Clock {
 public:
  explicit Fake_Clock(Local_Time when = {}) : local(when) {}

  std::int64_t now = 100000;
  std::int64_t step = 0;  // added at every reading
  int readings = 0;
  Local_Time local;

  std::int64_t Monotonic_Ms() override {
    ++readings;
    return now += step;
  }
  Local_Time Local_Now() override { return local; }
};

}  // namespace korvend::test
