// Test doubles for the link code in simulated time: a clock that moves only
// when the transfer rests, a scripted port, a host that records the send
// screen, a Zaurus that answers the block protocol by rules, and the rig that
// holds one of each with the Link_Ctx over them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/host.h"
#include "link/comm.h"
#include "link/link_host.h"
#include "link/protocol.h"
#include "link/reply_timers.h"
#include "link/send_plan.h"
#include "support/fake_clock.h"

namespace korvend::test {

// A port whose line is a script: bytes written are recorded (one entry per
// Output call) and handed to `on_output`; bytes delivered arrive at a
// simulated time. The output queue empties at `drain_per_ms` bytes per
// simulated millisecond unless `stalled` (XOFF).
class Fake_Port final : public Comm_Port {
 public:
  struct Opening {
    int port;
    std::string line_format;
    int handshaking;
  };
  struct Write {
    std::int64_t at;
    std::string bytes;
  };

  explicit Fake_Port(Fake_Clock& clock) : clock_(clock) {}

  // What the next Open does, and the device and reason it gives for a failure.
  Port_Failure open_failure = Port_Failure::None;
  std::string open_detail = "/dev/ttyS0: refused by the test";
  // The Output call (0-based) from which on writes fail; -1: never.
  long fail_output_from = -1;
  // The simulated time from which the line is gone (-1: never): Output
  // fails, Line_Gone says so, and the queue reads 0 (what it held is lost).
  std::int64_t gone_at = -1;
  double drain_per_ms = 1000.0;
  bool stalled = false;
  bool record_writes = true;
  std::function<void(std::string_view)> on_output;

  std::vector<Opening> openings;
  std::vector<std::int64_t> close_times;
  std::vector<int> queue_at_close;
  std::vector<Write> writes;
  long output_calls = 0;
  int discards = 0;
  int max_queue_before_write = 0;  // the largest queue an Output call found
  struct Look {
    std::int64_t at;
    int queued;
  };
  std::vector<Look> looks;  // every OutBufferCount call and what it found

  // `bytes` arrive `delay_ms` from now.
  void Deliver(std::string_view bytes, std::int64_t delay_ms = 0) {
    for (char c : bytes) inbound_.push_back({clock_.now + delay_ms, c});
    std::stable_sort(inbound_.begin(), inbound_.end(),
                     [](const In_Byte& a, const In_Byte& b) { return a.at < b.at; });
  }

  bool Open(Port_Failure* why, std::string* detail) override {
    if (why) *why = open_failure;
    if (open_failure != Port_Failure::None) {
      if (detail) *detail = open_detail;
      return false;
    }
    openings.push_back({CommPort, Line_Format, Handshaking});
    open_ = true;
    queue_ = 0;
    last_drain_ = clock_.now;
    return true;
  }
  // Like the real port, Close lets the queued output leave first, at the
  // line's pace; a stalled line is waited for as long as the bytes would need
  // and a quarter second more, then what it holds is dropped.
  void Close() override {
    if (!open_) return;
    Drain();
    queue_at_close.push_back(static_cast<int>(queue_));
    close_times.push_back(clock_.now);
    if (queue_ > 0) clock_.now += static_cast<std::int64_t>(queue_ / drain_per_ms) + (stalled ? 250 : 0);
    queue_ = 0;
    open_ = false;
  }
  void Discard_Output() override {
    ++discards;
    queue_ = 0;
  }
  bool Is_Open() const override { return open_; }
  bool Line_Gone() override { return open_ && gone_at >= 0 && clock_.now >= gone_at; }

  std::string Input() override {
    std::string out;
    const std::size_t limit = InputLen > 0 ? static_cast<std::size_t>(InputLen) : SIZE_MAX;
    while (!inbound_.empty() && inbound_.front().at <= clock_.now && out.size() < limit) {
      out.push_back(inbound_.front().byte);
      inbound_.pop_front();
    }
    return out;
  }
  bool Output(std::string_view bytes) override {
    const long call = output_calls++;
    if (!open_ || Line_Gone() || (fail_output_from >= 0 && call >= fail_output_from)) return false;
    Drain();
    max_queue_before_write = std::max(max_queue_before_write, static_cast<int>(queue_));
    queue_ += static_cast<double>(bytes.size());
    if (record_writes) writes.push_back({clock_.now, std::string(bytes)});
    if (on_output) on_output(bytes);
    return true;
  }
  int InBufferCount() override {
    int count = 0;
    for (const auto& b : inbound_) {
      if (b.at > clock_.now) break;
      ++count;
    }
    return count;
  }
  int OutBufferCount() override {
    if (Line_Gone()) queue_ = 0;
    Drain();
    const int queued = static_cast<int>(queue_ + 0.999);
    looks.push_back({clock_.now, queued});
    return queued;
  }

  // All bytes written, in order.
  std::string Written() const {
    std::string all;
    for (const auto& w : writes) all += w.bytes;
    return all;
  }

 private:
  struct In_Byte {
    std::int64_t at;
    char byte;
  };
  void Drain() {
    if (!stalled)
      queue_ = std::max(0.0, queue_ - drain_per_ms * static_cast<double>(clock_.now - last_drain_));
    last_drain_ = clock_.now;
  }

  Fake_Clock& clock_;
  bool open_ = false;
  std::deque<In_Byte> inbound_;
  double queue_ = 0;
  std::int64_t last_drain_ = 0;
};

// Records what the transfer shows; time passes only in Idle.
class Recording_Link_Host final : public Link_Host {
 public:
  explicit Recording_Link_Host(Fake_Clock& clock) : clock_(clock) {}

  std::vector<std::string> messages;
  std::vector<std::int64_t> message_times;  // when each message was shown
  std::vector<int> gauges;
  std::vector<std::string> size_texts;
  std::vector<std::string> sent_texts;
  // "s_send on", "s_receive off", "lbl_status shown", "lbl_ir hidden", ...
  std::vector<std::string> display;
  long idles = 0;
  // Runs at every event point (Process_Events and Idle).
  std::function<void()> on_events;

  void Process_Events() override {
    if (on_events) on_events();
  }
  void Idle(int max_ms) override {
    ++idles;
    clock_.now += std::max(max_ms, 1);
    if (on_events) on_events();
  }
  void Show_Message(const std::string& text) override {
    messages.push_back(text);
    message_times.push_back(clock_.now);
    display.push_back("message");
  }
  void Set_Gauge(int percent) override { gauges.push_back(percent); }
  void Set_Size_Text(const std::string& digits) override { size_texts.push_back(digits); }
  void Set_Sent_Text(const std::string& digits) override { sent_texts.push_back(digits); }
  void Set_Lamp(Lamp lamp, bool active) override {
    display.push_back(std::string(lamp == Lamp::s_send ? "s_send" : "s_receive") + (active ? " on" : " off"));
  }
  void Show_Label(Link_Label label, bool visible) override {
    display.push_back(std::string(label == Link_Label::lbl_status ? "lbl_status" : "lbl_ir") +
                      (visible ? " shown" : " hidden"));
  }

  // The display entries that start with `prefix`, in order.
  std::vector<std::string> Display_Of(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& d : display) {
      if (std::string_view(d).substr(0, prefix.size()) == prefix) out.push_back(d);
    }
    return out;
  }

 private:
  Fake_Clock& clock_;
};

inline std::string Reply(int code) { return std::string("\x96\x82", 2) + static_cast<char>(code); }

// A Zaurus on a Fake_Port. By default it answers every connection request
// with SYN and every frame with ACK, `delay_ms` later; the two rules decide
// otherwise. Blocks are counted in order (1 = the first block offered,
// whatever its number); a block is over when it has been answered with ACK.
class Fake_Zaurus {
 public:
  struct Answer {
    std::string bytes;  // nothing: no answer
    std::int64_t delay_ms = 5;
  };
  // For the `request`-th connection request (1-based) of block `block`.
  std::function<Answer(int block, int request)> on_request;
  // For the `attempt`-th frame (1-based) of block `block`.
  std::function<Answer(int block, int attempt, std::string_view frame)> on_frame;

  std::vector<std::string> frames;  // every frame seen (when `keep`)
  std::string received;             // payloads of the acknowledged frames (when `keep`)
  bool keep = true;
  int last_number = 0;  // the number field of the last frame
  int block = 1;
  std::map<int, int> requests;  // per block
  std::map<int, int> attempts;  // per block

  explicit Fake_Zaurus(Fake_Port& port) : port_(port) {
    port.on_output = [this](std::string_view bytes) { Heard(bytes); };
  }

 private:
  void Heard(std::string_view bytes) {
    if (bytes == LINK_ENQ) {
      const int n = ++requests[block];
      Answer a = on_request ? on_request(block, n) : Answer{Reply(kSYN)};
      if (!a.bytes.empty()) port_.Deliver(a.bytes, a.delay_ms);
      return;
    }
    if (bytes == LINK_DATA) {
      frame_next_ = true;
      return;
    }
    if (!frame_next_) return;
    frame_next_ = false;
    if (keep) frames.emplace_back(bytes);
    last_number = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    const int n = ++attempts[block];
    Answer a = on_frame ? on_frame(block, n, bytes) : Answer{Reply(kACK)};
    if (!a.bytes.empty()) port_.Deliver(a.bytes, a.delay_ms);
    if (a.bytes.size() >= 3 && a.bytes.substr(a.bytes.size() - 3) == Reply(kACK)) {
      if (keep && bytes.size() >= 9) received += bytes.substr(7, bytes.size() - 9);
      ++block;
    }
  }

  Fake_Port& port_;
  bool frame_next_ = false;
};

// The plan of the rigs: COM1 at 9600 bit/s by cable, no IR commander, the
// work file still to be named.
inline Send_Plan Rig_Plan() {
  Send_Plan plan;
  plan.port.number = 1;
  plan.method = Send_Method::Cable;
  plan.line_bps = 9600;
  return plan;
}

// Sends by `method`: the plan's method, then Send_File, for the tests that
// run one plan by both methods.
inline bool Send_File_By(Link_Ctx& ctx, Send_Method method) {
  ctx.plan.method = method;
  return Send_File(ctx);
}

// One transfer's world in simulated time: the doubles above, the timers, the
// cancel flag and the plan, in the Link_Ctx that hands them to the link
// code. A test changes `plan` (the context's), its work file or the doubles'
// rules before it sends.
struct Link_Rig {
  explicit Link_Rig(const Send_Plan& start = Rig_Plan(), std::string work_file = "")
      : ctx{port, host, clock, timers, abort_requested, start} {
    if (!work_file.empty()) ctx.plan.work_file = std::move(work_file);
  }
  Link_Rig(const Link_Rig&) = delete;
  Link_Rig& operator=(const Link_Rig&) = delete;

  Fake_Clock clock;
  Fake_Port port{clock};
  Recording_Link_Host host{clock};
  Reply_Timers timers;
  bool abort_requested = false;
  Link_Ctx ctx;
  Send_Plan& plan = ctx.plan;
  Fake_Zaurus zaurus{port};
};

}  // namespace korvend::test
