/*
 * Turns the progress reports of a running conversion or transfer into changes of the window's
 * controls, and lets the window handle its events in between. A wait point counts down in the
 * pacer; when the count runs out, Check reads the clock, and if events are due the host handles
 * them and calls Ran. Both the pacer and the transfer's line of time go by one clock.
 */
#include "app/window_hosts.h"

#include <algorithm>

namespace korvend {

bool Event_Pacer::Check() {
  const std::int64_t now = clock_.Monotonic_Ms();
  const std::int64_t since = now - checked_ms_;
  // The reading before may also be Ran's. With a stride of 8, an unmoved clock makes it 16, a step
  // of 3 ms makes it 4, and exactly 1 ms leaves it alone.
  if (since <= 0) {
    stride_ = std::min(stride_ * 2, kMax_Stride);
  } else if (since > 1) {
    stride_ = std::max(stride_ / 2, 1);
  }
  checked_ms_ = now;
  countdown_ = stride_;
  return now - ran_ms_ >= interval_ms_;
}

void Window_Conv_Host::Run_Events() {
  window_.Process_Events();
  // Ran reads the clock after the handling, so slow handlers do not use up the next interval.
  pacer_.Ran();
}

void Window_Conv_Host::Set_Progress_Caption(const std::string& cp932) {
  window_.Set_Caption(Control::p_text, cp932);
  // A new step: its wait points may come at another pace.
  pacer_.Restart();
}

void Window_Conv_Host::Set_Progress_Visible(bool visible) {
  window_.Set_Visible(Control::p_text, visible);
  pacer_.Restart();
}

void Window_Conv_Host::Set_Progress_Percent(int percent_0_100) {
  window_.Set_Percent(Control::p_guage_text, percent_0_100);
  // This can throw Conversion_Stopped, so a mere change of the bar may unwind the caller.
  Process_Events();
}

void Window_Link_Host::Idle(int max_ms) {
  Show_Time();
  window_.Idle(max_ms);
  pacer_.Ran();
}

void Window_Link_Host::Note_Progress(std::int64_t sent, std::int64_t total) {
  const std::int64_t now = pacer_.Time_Source().Monotonic_Ms();
  // The first call of a transfer (nothing sent yet) starts its clock.
  if (sent == 0 && !timing_.Running()) timing_.Start(now, total, estimate_s_);
  timing_.Progress(now, sent);
  Show_Time();
}

void Window_Link_Host::Start_Timing(double estimate_s) {
  estimate_s_ = estimate_s;
  timing_.Stop();
  Show_Time();
}

void Window_Link_Host::Stop_Timing() {
  timing_.Stop();
  estimate_s_ = -1;
  Show_Time();
}

void Window_Link_Host::Show_Time() {
  std::string text = timing_.Text(pacer_.Time_Source().Monotonic_Ms());
  // Show_Time runs whenever events are due, so an unchanged text must not touch the control again.
  if (text == time_shown_) return;
  time_shown_ = std::move(text);
  window_.Set_Caption(Control::lbl_time, time_shown_);
}

void Window_Link_Host::Set_Gauge(int percent) { window_.Set_Percent(Control::p_guage, percent); }

void Window_Link_Host::Set_Size_Text(const std::string& digits) {
  window_.Set_Caption(Control::lbl_size, digits);
}

void Window_Link_Host::Set_Sent_Text(const std::string& digits) {
  window_.Set_Caption(Control::lbl_send, digits);
}

void Window_Link_Host::Set_Lamp(Lamp lamp, bool active) {
  window_.Set_Lamp(lamp == Lamp::s_send ? Control::s_send : Control::s_receive, active);
}

void Window_Link_Host::Show_Label(Link_Label label, bool visible) {
  window_.Set_Visible(label == Link_Label::lbl_status ? Control::lbl_status : Control::lbl_ir, visible);
  // The IR commander's note and the line of time share their place.
  if (label == Link_Label::lbl_ir) window_.Set_Visible(Control::lbl_time, !visible);
}

}  // namespace korvend
