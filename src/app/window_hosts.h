// What the conversions and the transfer see of the window.
//
// The long operations run inside a button's handler and call their host's
// Process_Events at every wait point: once per character, value, line, byte
// or wait pass, tens of millions of times in a large conversion. The window's
// events are really handled only every 5 ms (Event_Pacer); in between a call
// costs a decrement and a compare, and the clock is read only now and then.
//
// The display calls go straight to the window's controls:
//   conversion  p_text (caption, visibility), p_guage_text (percent)
//   transfer    p_guage, lbl_size, lbl_send, s_send, s_receive, lbl_status,
//               lbl_ir, and lbl_time (Send_Timing, app/send_timing.h), which
//               gives lbl_ir its place while that shows
// A change of the conversion's bar also counts as a wait point, paced like
// the others, so that the bar is drawn while a conversion step runs that has
// no wait points of its own.
#pragma once

#include <cstdint>
#include <string>

#include "app/dialogs.h"
#include "app/send_timing.h"
#include "app/window.h"
#include "base/host.h"
#include "convert/conv_host.h"
#include "link/link_host.h"

namespace korvend {

// Decides when the window's events are due: at most every `interval_ms`.
//
// Reading the clock costs more than the work between two wait points, so the
// pacer reads it only every `stride` calls and adapts the stride to the pace
// of the calls: it doubles while the clock has not moved since the last
// reading and halves when more than a millisecond went by, so the clock is
// read about every millisecond whatever the caller does. Restart() sets the
// stride back to 1 where the caller's pace may change (a new step).
class Event_Pacer {
 public:
  static constexpr int kMax_Stride = 1024;

  explicit Event_Pacer(Clock& clock, int interval_ms = 5) : clock_(clock), interval_ms_(interval_ms) {}

  // True when the events are due now. The caller then handles them and
  // calls Ran().
  bool Due() {
    if (--countdown_ > 0) return false;
    return Check();
  }
  // The events have just been handled.
  void Ran() { ran_ms_ = checked_ms_ = clock_.Monotonic_Ms(); }
  void Restart() { stride_ = countdown_ = 1; }

  int Stride() const { return stride_; }
  // The clock it reads.
  Clock& Time_Source() const { return clock_; }

 private:
  bool Check();

  Clock& clock_;
  int interval_ms_;
  int stride_ = 1;
  int countdown_ = 1;
  std::int64_t checked_ms_ = 0;
  std::int64_t ran_ms_ = INT64_MIN / 2;
};

// What Window_Conv_Host::Process_Events throws once `stop` is set: the
// running conversion is left at its wait point, its files closed as the stack
// unwinds. Not a std::exception, so that no handler of the conversions'
// failures takes it; the program's handler that started the conversion does.
struct Conversion_Stopped {};

// The conversions' host on the window's first screen. With `stop` given, a
// wait point after which *stop is true throws Conversion_Stopped.
class Window_Conv_Host final : public Conv_Host {
 public:
  Window_Conv_Host(Window& window, Dialogs& dialogs, Event_Pacer& pacer, const bool* stop = nullptr)
      : window_(window), dialogs_(dialogs), pacer_(pacer), stop_(stop) {}

  void Process_Events() override {
    if (pacer_.Due()) Run_Events();
    if (stop_ && *stop_) throw Conversion_Stopped{};
  }
  void Show_Message(const std::string& text) override { dialogs_.Message(text); }
  void Set_Progress_Caption(const std::string& cp932) override;
  void Set_Progress_Visible(bool visible) override;
  void Set_Progress_Percent(int percent_0_100) override;

 private:
  void Run_Events();

  Window& window_;
  Dialogs& dialogs_;
  Event_Pacer& pacer_;
  const bool* stop_;
};

// The transfer's host on the window's send screen.
class Window_Link_Host final : public Link_Host {
 public:
  Window_Link_Host(Window& window, Dialogs& dialogs, Event_Pacer& pacer)
      : window_(window), dialogs_(dialogs), pacer_(pacer) {}

  void Process_Events() override {
    if (pacer_.Due()) {
      Show_Time();
      window_.Process_Events();
      pacer_.Ran();
    }
  }
  void Idle(int max_ms) override;
  void Show_Message(const std::string& text) override { dialogs_.Message(text); }
  void Set_Gauge(int percent) override;
  void Set_Size_Text(const std::string& digits) override;
  void Set_Sent_Text(const std::string& digits) override;
  void Set_Lamp(Lamp lamp, bool active) override;
  void Show_Label(Link_Label label, bool visible) override;
  void Note_Progress(std::int64_t sent, std::int64_t total) override;

  // The line of time for a transfer about to begin, with the preview's
  // estimate for all of it (below 0: none); Stop_Timing empties it.
  void Start_Timing(double estimate_s);
  void Stop_Timing();

 private:
  // lbl_time as Send_Timing makes it now, written when it changed.
  void Show_Time();

  Window& window_;
  Dialogs& dialogs_;
  Event_Pacer& pacer_;
  Send_Timing timing_;
  double estimate_s_ = -1;
  std::string time_shown_;
};

}  // namespace korvend
