// The progress display of one conversion step.
//
// At the start of a step the caption is set, the panel shown and the gauge set
// to 0, with the position at 0 and the total given (a file's size in bytes).
// After each advance the position is held to the total and, when the total is
// above 0, the gauge shows position x 100 / total to the nearest whole number;
// with a total of 0 the gauge stays as it is. At the end the position becomes
// the total, the gauge is updated once more and the panel is hidden.
#pragma once

#include <cstdint>
#include <string>

#include "base/percent.h"
#include "convert/conv_host.h"

namespace korvend {

class Progress {
 public:
  explicit Progress(Conv_Host& host) : host_(host) {}

  void Start(const std::string& caption, std::int64_t total);
  void Advance(std::int64_t bytes) { Set_Position(position_ + bytes); }
  void Set_Position(std::int64_t position) {
    position_ = position > total_ ? total_ : position;
    // The percentage is worked out only when the position leaves the range
    // of positions that round to the one shown: a division per value or line
    // would cost more than the rest of the step's work on it.
    if (total_ > 0 && (position_ < low_ || position_ >= high_)) Show(Percent_At(position_));
  }
  // Position to the total, the gauge once more, and the panel hidden unless
  // `hide` is false.
  void Finish(bool hide = true);

 private:
  // position x 100 / total, to the nearest whole number.
  int Percent_At(std::int64_t position) const { return Rounded_Percent(position, total_); }
  void Show(int percent);

  Conv_Host& host_;
  std::int64_t position_ = 0;
  std::int64_t total_ = 0;
  int shown_ = -1;
  std::int64_t low_ = 0;  // the positions that round to shown_: [low_, high_)
  std::int64_t high_ = 0;
};

}  // namespace korvend
