// Test helper: milliseconds since a start, on the program's own monotonic
// clock (System_Clock), so that it means the same on every system.
#pragma once

#include <cstdint>
#include <optional>

#include "base/host.h"

namespace korvend::test {

class Elapsed {
 public:
  // Started at once, unless `start` is false.
  explicit Elapsed(bool start = true) {
    if (start) Start();
  }
  void Start() { start_ = Now(); }
  void Stop() { start_.reset(); }
  bool Started() const { return start_.has_value(); }
  // Milliseconds since Start; 0 while stopped.
  std::int64_t Ms() const { return start_ ? Now() - *start_ : 0; }

 private:
  static std::int64_t Now() { return System_Clock().Monotonic_Ms(); }

  std::optional<std::int64_t> start_;
};

}  // namespace korvend::test
