#include "stream_receiver.h"

#include <cstdio>

namespace zsim {
namespace {

constexpr char kXON = 0x11;
constexpr char kXOFF = 0x13;
// How long the line must be quiet in an XOFF stall before the stray byte.
constexpr std::int64_t kQuiet_Ms = 150;

}  // namespace

void Stream_Receiver::Line_Opened(const Line_State& state) {
  if (!checks_.line_check || outcome_ != Outcome::Running) return;
  const std::string problem = Line_Problem(state, Line_Use::Cable, checks_.speed, checks_.ixany_check);
  if (!problem.empty()) Refuse(log_, "wrong line settings: " + problem);
}

void Stream_Receiver::Send_Flow(int code, const char* why) {
  if (!replies_.Write_Now(std::string(1, static_cast<char>(code)), true)) return;
  log_.Say("sent %s %s, %zu bytes waiting", code == kXON ? "XON" : "XOFF", why, line_.Waiting());
}

void Stream_Receiver::Feed(unsigned char b) {
  if (outcome_ == Outcome::Refused || outcome_ == Outcome::Vanish) return;
  if (ended_) {
    ++after_end_;
    return;
  }
  started_ = true;
  fed_us_[0] = fed_us_[1];
  fed_us_[1] = fed_us_[2];
  fed_us_[2] = Now_Us();
  if (faults_.Vanish_Before_Frame()) {
    outcome_ = Outcome::Vanish;
    return;
  }
  ++fed_;
  data_ += static_cast<char>(b);
  tail_ = (tail_ + static_cast<char>(b)).substr(tail_.empty() ? 0 : tail_.size() - 1);
  if (tail_ == "\r\n") ++lines_;
  if (tail_ == std::string("\x1A\0", 2)) {
    data_.resize(data_.size() - 2);
    ended_ = true;
    outcome_ = Outcome::Complete;
    log_.Say("end mark 1A 00 after %zu bytes in %ld lines", data_.size(), lines_);
    // For a benchmark that compares it with the moment the sender began its pause.
    log_.Say("the last line had crossed the line at %lld ms, the end mark at %lld ms of the monotonic clock",
             static_cast<long long>(fed_us_[0] / 1000), static_cast<long long>(fed_us_[2] / 1000));
    return;
  }
  if (faults_.Vanish_After() >= 0 && fed_ >= faults_.Vanish_After()) {
    outcome_ = Outcome::Vanish;
    return;
  }
  if (fed_ == faults_.Xoff_After()) {
    // Counted byte by byte: bytes after this one may already be on their way.
    replies_.Write_Now(std::string(1, kXOFF), true);
    log_.Say("sent XOFF after %ld bytes", fed_);
    stalled_ = true;
    quiet_since_ms_ = Now_Ms();
    if (faults_.Xon_After_Ms() >= 0) {
      replies_.Add(Now_Ms() + faults_.Xon_After_Ms(), std::string(1, kXON), "sent XON", [this] { stalled_ = false; });
    }
  }
}

void Stream_Receiver::Tick(std::int64_t now_ms, std::size_t arrived) {
  if (outcome_ == Outcome::Refused || outcome_ == Outcome::Vanish) return;
  if (stalled_ && faults_.Stall_Byte() >= 0) {
    if (stray_sent_ && arrived > 0) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "bytes came during the XOFF stall after the byte %02X and before XON: the sender's output "
                    "restarts on any byte (IXANY)",
                    faults_.Stall_Byte());
      Refuse(log_, text);
      return;
    }
    if (arrived > 0) quiet_since_ms_ = now_ms;
    if (!stray_sent_ && now_ms - quiet_since_ms_ >= kQuiet_Ms) {
      replies_.Write_Now(std::string(1, static_cast<char>(faults_.Stall_Byte())));
      stray_sent_ = true;
      log_.Say("sent the byte %02X during the XOFF stall (fault)", faults_.Stall_Byte());
    }
  }
  if (hold_bytes_ > 0 && !stalled_) {
    // A pty carries whatever the sender writes at once until XOFF takes
    // effect, so the line is stopped again as soon as bytes come while the
    // buffer is above its low mark; it holds then about the low mark plus
    // one burst of the sender's.
    const auto waiting = static_cast<long>(line_.Waiting());
    const long low = hold_bytes_ / 4;
    if (!holding_ && (waiting >= hold_bytes_ || (arrived > 0 && waiting > low))) {
      holding_ = true;
      Send_Flow(kXOFF, waiting >= hold_bytes_ ? "(the adapter's buffer is full)" : "(the adapter's buffer fills)");
    } else if (holding_ && waiting <= low) {
      holding_ = false;
      Send_Flow(kXON, "(the adapter's buffer has room)");
    }
  }
}

std::string Stream_Receiver::Summary_Text() const {
  char text[120];
  std::snprintf(text, sizeof text, "%zu bytes in %ld lines", data_.size(), lines_);
  return text;
}

}  // namespace zsim
