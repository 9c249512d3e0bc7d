/*
 * Computes ticks from the times its callers pass in, so nothing happens between calls; Update
 * turns due ticks into flags that stay set until someone else clears them.
 */
#include "link/reply_timers.h"

#include <algorithm>

namespace korvend {

void Reply_Timer::Start(int interval_ms, std::int64_t now_ms) {
  Interval = interval_ms;
  Enabled = true;
  due_ms_ = now_ms + interval_ms;
}

void Reply_Timer::Stop() {
  Enabled = false;
  Interval = 0;
}

bool Reply_Timer::Tick(std::int64_t now_ms) {
  if (!Enabled || Interval <= 0 || now_ms < due_ms_) return false;
  // Whole intervals missed are skipped. Started at 0 with 100 ms, a Tick at 350 finds 2 missed and
  // moves the due time from 100 to 400.
  const std::int64_t missed = (now_ms - due_ms_) / Interval;
  due_ms_ += (missed + 1) * Interval;
  return true;
}

std::int64_t Reply_Timer::Ms_To_Tick(std::int64_t now_ms) const {
  if (!Enabled || Interval <= 0) return -1;
  return std::max<std::int64_t>(0, due_ms_ - now_ms);
}

void Reply_Timers::Update(std::int64_t now_ms) {
  if (tim_syn.Tick(now_ms)) syn_timeout = true;
  if (tim_ack.Tick(now_ms)) ack_timeout = true;
}

void Reply_Timers::Stop_Timers() {
  tim_syn.Stop();
  tim_ack.Stop();
}

std::int64_t Reply_Timers::Ms_To_Tick(std::int64_t now_ms) const {
  const std::int64_t a = tim_syn.Ms_To_Tick(now_ms);
  const std::int64_t b = tim_ack.Ms_To_Tick(now_ms);
  // -1 means not running and would win the minimum, so it is sorted out first.
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace korvend
