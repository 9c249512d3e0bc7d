/*
 * Turns what a serial driver reports into the event codes of comm.h, and some of those codes into
 * short words for the user. One table links driver counters, Windows error bits and Windows event
 * bits to the codes, so these sources give their events in the same order. Modem line states are
 * compared directly instead. Line_Event_Queue then hands pending codes to a handler one at a time.
 */
#include "link/line_events.h"

#include <string>

#include "link/comm.h"

namespace korvend {

// Codes without a word here, such as break, framing and parity errors, give an empty view, and
// On_Line_Event then shows nothing.
std::string_view Line_Event_Word(int comm_event) {
  switch (comm_event) {
    case comm_event::kCd_Timeout:
      return "CDTO";
    case comm_event::kCts_Timeout:
      return "CTSTO";
    case comm_event::kDsr_Timeout:
      return "DSRTO";
    case comm_event::kOverrun:
      return "OVERRUN";
    case comm_event::kRx_Over:
      return "RXOVER";
    case comm_event::kTx_Full:
      return "TXFULL";
    default:
      return {};
  }
}

void On_Line_Event(int comm_event, Ui_Host& host) {
  const std::string_view word = Line_Event_Word(comm_event);
  if (!word.empty()) host.Show_Message(std::string(word));
}

namespace {

// Each kind of line error and modem-line change: its driver counter
// (TIOCGICOUNT), its bit in a Windows driver's error bits (ClearCommError) or
// event bits (WaitCommEvent), and its event code. In the order the events
// go out: errors first.
struct Line_Kind {
  std::uint32_t Line_Counters::*counter;
  std::uint32_t error_bit;  // 0: not an error
  std::uint32_t event_bit;  // 0: not a modem line
  int code;
};

// The order of the rows is the order of the events. A 0 in a bit column never matches a mask,
// which keeps modem lines out of the error events and errors out of the mask events.
constexpr Line_Kind kLine_Kinds[] = {
    {&Line_Counters::brk, win_comm::kCe_Break, 0, comm_event::kBreak},
    {&Line_Counters::frame, win_comm::kCe_Frame, 0, comm_event::kFrame},
    {&Line_Counters::overrun, win_comm::kCe_Overrun, 0, comm_event::kOverrun},
    {&Line_Counters::buf_overrun, win_comm::kCe_Rxover, 0, comm_event::kRx_Over},
    {&Line_Counters::parity, win_comm::kCe_Rxparity, 0, comm_event::kParity},
    {&Line_Counters::cts, 0, win_comm::kEv_Cts, comm_event::kCts},
    {&Line_Counters::dsr, 0, win_comm::kEv_Dsr, comm_event::kDsr},
    {&Line_Counters::dcd, 0, win_comm::kEv_Rlsd, comm_event::kCd},
    {&Line_Counters::rng, 0, win_comm::kEv_Ring, comm_event::kRing},
};

}  // namespace

std::vector<int> Counter_Events(const Line_Counters& before, const Line_Counters& after) {
  std::vector<int> events;
  for (const Line_Kind& kind : kLine_Kinds) {
    // Tests for a difference, not an increase, so a counter that wraps still counts. Several
    // errors of one kind between two readings give one event.
    if (after.*kind.counter != before.*kind.counter) events.push_back(kind.code);
  }
  return events;
}

std::vector<int> Modem_Line_Events(const Modem_Lines& before, const Modem_Lines& after) {
  std::vector<int> events;
  if (before.cts != after.cts) events.push_back(comm_event::kCts);
  if (before.dsr != after.dsr) events.push_back(comm_event::kDsr);
  if (before.cd != after.cd) events.push_back(comm_event::kCd);
  // Ring is reported only when it starts; the other lines are reported on either change.
  if (!before.ring && after.ring) events.push_back(comm_event::kRing);
  return events;
}

std::vector<int> Comm_Error_Events(std::uint32_t errors) {
  std::vector<int> events;
  for (const Line_Kind& kind : kLine_Kinds) {
    if (errors & kind.error_bit) events.push_back(kind.code);
  }
  // Handled apart because the table has no row for it, so it comes after the other errors.
  if (errors & win_comm::kCe_Txfull) events.push_back(comm_event::kTx_Full);
  return events;
}

std::vector<int> Comm_Mask_Events(std::uint32_t mask) {
  std::vector<int> events;
  for (const Line_Kind& kind : kLine_Kinds) {
    if (mask & kind.event_bit) events.push_back(kind.code);
  }
  return events;
}

void Line_Event_Queue::Deliver(const std::function<void(int code)>& handler) {
  // A handler may call back into code that delivers again. The inner call returns at once and the
  // outer loop takes whatever was added, so handlers never nest and the order holds.
  if (delivering_) return;
  delivering_ = true;
  while (!pending_.empty()) {
    const int code = pending_.front();
    pending_.pop_front();
    // With no handler set the codes are still removed, so they do not reach a handler set later.
    if (handler) handler(code);
  }
  delivering_ = false;
}

}  // namespace korvend
