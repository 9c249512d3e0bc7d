// The receiving side of one transfer, fed byte by byte as the bytes come off
// the line. Two receivers sit behind this interface: the block protocol
// (optical) and the text stream (cable).
//
// A receiver checks what arrives as strictly as a PDA would. What it cannot
// accept ends the transfer as refused, with a plain reason; the line is then
// closed, so the sender fails at once rather than after its time-outs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "line.h"
#include "log.h"

namespace zsim {

enum class Outcome { Running, Complete, Cancelled, Refused, Vanish };

// Replies scheduled for later, in time order; `sent` runs once the bytes
// have gone out.
class Replies {
 public:
  explicit Replies(Line& line, Log& log) : line_(line), log_(log) {}

  void Add(std::int64_t at_ms, std::string bytes, std::string note = {}, std::function<void()> sent = {}) {
    items_.emplace(at_ms, Item{std::move(bytes), std::move(note), std::move(sent)});
  }
  // Writes now, ahead of anything scheduled (`urgent`: unpaced).
  bool Write_Now(std::string_view bytes, bool urgent = false) { return line_.Write(bytes, urgent); }
  // Milliseconds to the next item, -1 when none.
  std::int64_t Ms_To_Next(std::int64_t now_ms) const {
    if (items_.empty()) return -1;
    return std::max<std::int64_t>(0, items_.begin()->first - now_ms);
  }
  bool Send_Due(std::int64_t now_ms) {
    while (!items_.empty() && items_.begin()->first <= now_ms) {
      Item item = std::move(items_.begin()->second);
      items_.erase(items_.begin());
      if (!line_.Write(item.bytes)) return false;
      if (!item.note.empty()) log_.Say("%s", item.note.c_str());
      if (item.sent) item.sent();
    }
    return true;
  }

 private:
  struct Item {
    std::string bytes;
    std::string note;
    std::function<void()> sent;
  };
  Line& line_;
  Log& log_;
  std::multimap<std::int64_t, Item> items_;
};

class Receiver {
 public:
  virtual ~Receiver() = default;

  // The first byte of a new opening of the line follows; `state` is what
  // the sender set.
  virtual void Line_Opened(const Line_State& state) = 0;
  virtual void Feed(unsigned char byte) = 0;
  // The sender closed the line, after every byte of it was fed.
  virtual void Line_Closed() = 0;
  // True between messages, where one opening of the line can end and the
  // next begin.
  virtual bool At_Boundary() const { return true; }
  // `bytes` came off the pty (before any of them is fed).
  virtual void Arrived(std::size_t /*bytes*/) {}
  // Called at every pass of the loop, `arrived` the bytes that came off the
  // pty since the last pass (taken or still queued).
  virtual void Tick(std::int64_t /*now_ms*/, std::size_t /*arrived*/) {}

  Outcome outcome() const { return outcome_; }
  const std::string& Why() const { return why_; }
  bool Started() const { return started_; }
  const std::string& Data() const { return data_; }
  // One line on what arrived, for the summary.
  virtual std::string Summary_Text() const = 0;
  // One line on how soon the sender answered the replies; empty when there
  // is nothing to tell.
  virtual std::string Delays_Text() const { return {}; }

 protected:
  void Refuse(Log& log, std::string why) {
    log.Say("refused: %s", why.c_str());
    why_ = std::move(why);
    outcome_ = Outcome::Refused;
  }

  Outcome outcome_ = Outcome::Running;
  std::string why_;
  bool started_ = false;
  std::string data_;
};

}  // namespace zsim
