/*
 * Keeps the first progress that carried bytes and the latest one, and works out the rate and the
 * time left from them anew for each line of text.
 */
#include "app/send_timing.h"

#include <cmath>

#include "app/messages.h"

namespace korvend {

void Send_Timing::Start(std::int64_t now_ms, std::int64_t total, double estimate_s) {
  *this = Send_Timing{};
  running_ = true;
  start_ms_ = now_ms;
  last_ms_ = now_ms;
  total_ = total < 0 ? 0 : total;
  estimate_s_ = estimate_s;
}

void Send_Timing::Progress(std::int64_t now_ms, std::int64_t sent) {
  if (!running_) return;
  sent_ = sent;
  last_ms_ = now_ms;
  if (first_ms_ < 0 && sent > 0) {
    first_ms_ = now_ms;
    first_sent_ = sent;
  }
}

std::int64_t Send_Timing::Bytes_Per_Second() const {
  if (first_ms_ < 0 || last_ms_ <= first_ms_ || sent_ <= first_sent_) return 0;
  // 1000 bytes in the 2000 ms after the first progress give 500; the check above keeps the divisor
  // positive.
  return (sent_ - first_sent_) * 1000 / (last_ms_ - first_ms_);
}

std::int64_t Send_Timing::Seconds_Left(bool& estimated) const {
  estimated = false;
  const std::int64_t left = total_ - sent_;
  if (left <= 0) return 0;
  const std::int64_t rate = Bytes_Per_Second();
  // Rounds up in whole numbers: 1001 bytes left at 500 a second give 1500 / 500 = 3.
  if (rate > 0) return (left + rate - 1) / rate;
  if (estimate_s_ < 0 || total_ == 0) return -1;
  estimated = true;
  return static_cast<std::int64_t>(
      std::ceil(estimate_s_ * static_cast<double>(left) / static_cast<double>(total_)));
}

std::string Send_Timing::Text(std::int64_t now_ms) const {
  if (!running_) return {};
  bool estimated = false;
  const std::int64_t left = Seconds_Left(estimated);
  // Only the elapsed time follows now_ms; the rate and the time left stand still between two
  // progresses.
  return Send_Time_Text((now_ms - start_ms_) / 1000, left, estimated, Bytes_Per_Second());
}

}  // namespace korvend
