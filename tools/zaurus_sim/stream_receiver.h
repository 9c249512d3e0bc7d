// The Zaurus's side of the text stream (cable), fed byte by byte: the bytes
// up to the end mark 1A 00 are the received data.
//
// The line must be set for the cable (XON/XOFF). The receiver sends XOFF
// after exactly N bytes on request, and, paced with an adapter buffer, holds
// the line with XOFF/XON as a slow PDA would. During an XOFF stall it can
// send a byte other than XON; a sender that goes on before XON then (its
// output restarts on any byte) fails the transfer.
#pragma once

#include <cstdint>
#include <string>

#include "block_receiver.h"
#include "faults.h"
#include "receiver.h"

namespace zsim {

class Stream_Receiver final : public Receiver {
 public:
  Stream_Receiver(Faults& faults, Replies& replies, const Line& line, Log& log, Check_Options checks,
                  long hold_bytes)
      : faults_(faults), replies_(replies), line_(line), log_(log), checks_(checks), hold_bytes_(hold_bytes) {}

  void Line_Opened(const Line_State& state) override;
  void Feed(unsigned char byte) override;
  void Line_Closed() override {}
  // The stream has no boundaries: before its first byte or after its end.
  bool At_Boundary() const override { return !started_ || ended_; }
  void Tick(std::int64_t now_ms, std::size_t arrived) override;
  std::string Summary_Text() const override;

  long After_End() const { return after_end_; }

 private:
  void Send_Flow(int code, const char* why);

  Faults& faults_;
  Replies& replies_;
  const Line& line_;
  Log& log_;
  Check_Options checks_;
  long hold_bytes_;

  std::string tail_;  // the last two bytes fed
  long lines_ = 0;
  long fed_ = 0;
  long after_end_ = 0;
  bool ended_ = false;
  std::int64_t fed_us_[3] = {0, 0, 0};  // when the last three bytes were taken

  // The XOFF stall asked for with --xoff-after.
  bool stalled_ = false;
  std::int64_t quiet_since_ms_ = 0;
  bool stray_sent_ = false;
  // The adapter buffer's hold.
  bool holding_ = false;
};

}  // namespace zsim
