// The two reply timers of the block protocol, `tim_syn` and `tim_ack`.
//
// They behave like window timers: once started, a timer ticks every
// `Interval` milliseconds until it is stopped, and every tick sets its flag
// (`tim_syn` sets `syn_timeout`, `tim_ack` sets `ack_timeout`). The ticks are
// not driven by the window's event loop but by elapsed time on the transfer's
// Clock: the transfer calls Update at every wait point, right after letting
// the window run, which is exactly where a window timer's tick would be
// handled. Tests therefore run them in simulated time.
//
// A tick that has been due for several intervals fires once, like a window
// timer whose ticks pile up while the program is busy.
#pragma once

#include <cstdint>

namespace korvend {

class Reply_Timer {
 public:
  int Interval = 0;  // milliseconds
  bool Enabled = false;

  // Interval = `interval_ms`, Enabled = True: the first tick is due one
  // interval after `now_ms`.
  void Start(int interval_ms, std::int64_t now_ms);
  // Enabled = False, Interval = 0.
  void Stop();
  // True when a tick is due at `now_ms`; the next one is then due one interval
  // after the missed one that lies closest before `now_ms`.
  bool Tick(std::int64_t now_ms);
  // Milliseconds from `now_ms` to the next tick (0 when it is due), or -1 when
  // the timer does not run.
  std::int64_t Ms_To_Tick(std::int64_t now_ms) const;

 private:
  std::int64_t due_ms_ = 0;
};

struct Reply_Timers {
  Reply_Timer tim_syn;
  Reply_Timer tim_ack;
  bool syn_timeout = false;
  bool ack_timeout = false;

  // Runs the ticks that are due at `now_ms`.
  void Update(std::int64_t now_ms);
  // Both timers disabled with interval 0. The flags are left as they are.
  void Stop_Timers();
  // Milliseconds to the next tick of either timer, -1 when neither runs.
  std::int64_t Ms_To_Tick(std::int64_t now_ms) const;
};

}  // namespace korvend
