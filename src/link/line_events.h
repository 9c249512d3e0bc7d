// Line events: what the port reports about the line besides data.
//
// The port layer turns what the platform can tell about the line (a serial
// driver's error counters, modem-line changes) into the classic `CommEvent`
// codes of comm.h and hands them to the port's OnComm handler. The program's
// handler shows six of them as a bare code word and ignores the rest; it
// touches no transfer state, so a transfer goes on after the message.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "base/host.h"

namespace korvend {

// The code word shown for an event: "CDTO", "CTSTO", "DSRTO", "OVERRUN",
// "RXOVER" or "TXFULL"; empty for every other code.
std::string_view Line_Event_Word(int comm_event);

// The program's OnComm handler: shows the code word, if the event has one,
// in a message box through `host`.
void On_Line_Event(int comm_event, Ui_Host& host);

// The events a port has seen and not yet handed to its OnComm handler. They
// go out one at a time, in order, and never re-enter the handler: events
// that arrive while it runs (it may look at the port again) follow once it
// has returned.
class Line_Event_Queue {
 public:
  void Push(int code) { pending_.push_back(code); }
  void Clear() { pending_.clear(); }
  void Deliver(const std::function<void(int code)>& handler);

 private:
  std::deque<int> pending_;
  bool delivering_ = false;
};

// A serial driver's running counts of line errors and modem-line changes.
struct Line_Counters {
  std::uint32_t brk = 0;          // breaks received
  std::uint32_t frame = 0;        // framing errors
  std::uint32_t overrun = 0;      // characters lost in the receiver (hardware)
  std::uint32_t buf_overrun = 0;  // characters lost for want of buffer room
  std::uint32_t parity = 0;       // parity errors
  std::uint32_t cts = 0;          // CTS changes
  std::uint32_t dsr = 0;          // DSR changes
  std::uint32_t dcd = 0;          // CD changes
  std::uint32_t rng = 0;          // ring indications
};

// The events between two readings of the counters, one per kind that moved,
// errors first: 1001 break, 1004 framing, 1006 overrun, 1008 receive buffer
// overflow, 1009 parity, then 3 CTS, 4 DSR, 5 CD, 6 ring.
std::vector<int> Counter_Events(const Line_Counters& before, const Line_Counters& after);

// The modem input lines, for drivers that tell their states but keep no
// counters.
struct Modem_Lines {
  bool cts = false;
  bool dsr = false;
  bool cd = false;
  bool ring = false;
  bool operator==(const Modem_Lines&) const = default;
};

// The events between two readings of the lines: 3 CTS, 4 DSR, 5 CD on any
// change, 6 when the ring line comes on.
std::vector<int> Modem_Line_Events(const Modem_Lines& before, const Modem_Lines& after);

// A Windows serial driver's error bits (ClearCommError) and event bits
// (WaitCommEvent), with their values on that platform.
namespace win_comm {
inline constexpr std::uint32_t kCe_Rxover = 0x0001;
inline constexpr std::uint32_t kCe_Overrun = 0x0002;
inline constexpr std::uint32_t kCe_Rxparity = 0x0004;
inline constexpr std::uint32_t kCe_Frame = 0x0008;
inline constexpr std::uint32_t kCe_Break = 0x0010;
inline constexpr std::uint32_t kCe_Txfull = 0x0100;
inline constexpr std::uint32_t kEv_Cts = 0x0008;
inline constexpr std::uint32_t kEv_Dsr = 0x0010;
inline constexpr std::uint32_t kEv_Rlsd = 0x0020;
inline constexpr std::uint32_t kEv_Ring = 0x0100;
}  // namespace win_comm

// The events of ClearCommError's error bits, in the order of Counter_Events:
// 1001 break, 1004 framing, 1006 overrun, 1008 receive buffer overflow, 1009
// parity, then 1010 transmit buffer full.
std::vector<int> Comm_Error_Events(std::uint32_t errors);

// The events of WaitCommEvent's modem-line bits: 3 CTS, 4 DSR, 5 CD, 6 ring.
std::vector<int> Comm_Mask_Events(std::uint32_t mask);

}  // namespace korvend
