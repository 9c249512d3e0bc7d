// The send screen's line of time (lbl_time): how long the transfer has run,
// how long it has left and how fast it goes.
//
// The figures come from the transfer's own progress (Link_Host::
// Note_Progress: the bytes the Zaurus has) on the program's monotonic clock;
// nothing here reads a clock itself, so tests hand in the times. The rate is
// measured from the first progress that carried bytes, not from the start:
// the wait for the Zaurus to answer (the optical connection phase, the IR
// commander's pause) is no part of the line's speed. Until two such
// progresses have come there is no rate, and the time left is the preview's
// estimate (Transfer_Estimate, app/preview.h) for the bytes still to go,
// marked as one; a transfer without a known estimate shows the time since
// the start alone.
#pragma once

#include <cstdint>
#include <string>

namespace korvend {

class Send_Timing {
 public:
  // A transfer of `total` bytes begins at `now_ms`; `estimate_s` is the
  // preview's time for all of it, below 0 when not known.
  void Start(std::int64_t now_ms, std::int64_t total, double estimate_s);
  // The Zaurus has `sent` bytes at `now_ms`.
  void Progress(std::int64_t now_ms, std::int64_t sent);
  // Ends the showing; Text is empty until the next Start.
  void Stop() { running_ = false; }
  bool Running() const { return running_; }

  // The line at `now_ms` (CP932, Send_Time_Text of app/messages.h); empty
  // when no transfer runs.
  std::string Text(std::int64_t now_ms) const;

  // The rate in bytes per second, 0 while not known.
  std::int64_t Bytes_Per_Second() const;
  // The seconds left: from the rate, else from the estimate (`estimated`
  // set), rounded up; -1 when neither is known.
  std::int64_t Seconds_Left(bool& estimated) const;

 private:
  bool running_ = false;
  std::int64_t start_ms_ = 0;
  std::int64_t total_ = 0;
  double estimate_s_ = -1;
  std::int64_t sent_ = 0;
  std::int64_t first_ms_ = -1;  // the first progress with bytes: its time and count
  std::int64_t first_sent_ = 0;
  std::int64_t last_ms_ = 0;  // the latest progress
};

}  // namespace korvend
