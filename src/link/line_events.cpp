#include "link/line_events.h"

#include <string>

#include "link/comm.h"

namespace korvend {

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

std::vector<int> Counter_Events(const Line_Counters& before, const Line_Counters& after) {
  std::vector<int> events;
  const auto moved = [&](std::uint32_t Line_Counters::*field, int code) {
    if (after.*field != before.*field) events.push_back(code);
  };
  moved(&Line_Counters::brk, comm_event::kBreak);
  moved(&Line_Counters::frame, comm_event::kFrame);
  moved(&Line_Counters::overrun, comm_event::kOverrun);
  moved(&Line_Counters::buf_overrun, comm_event::kRx_Over);
  moved(&Line_Counters::parity, comm_event::kParity);
  moved(&Line_Counters::cts, comm_event::kCts);
  moved(&Line_Counters::dsr, comm_event::kDsr);
  moved(&Line_Counters::dcd, comm_event::kCd);
  moved(&Line_Counters::rng, comm_event::kRing);
  return events;
}

std::vector<int> Modem_Line_Events(const Modem_Lines& before, const Modem_Lines& after) {
  std::vector<int> events;
  if (before.cts != after.cts) events.push_back(comm_event::kCts);
  if (before.dsr != after.dsr) events.push_back(comm_event::kDsr);
  if (before.cd != after.cd) events.push_back(comm_event::kCd);
  if (!before.ring && after.ring) events.push_back(comm_event::kRing);
  return events;
}

std::vector<int> Comm_Error_Events(std::uint32_t errors) {
  using namespace win_comm;
  std::vector<int> events;
  const auto bit = [&](std::uint32_t mask, int code) {
    if (errors & mask) events.push_back(code);
  };
  bit(kCe_Break, comm_event::kBreak);
  bit(kCe_Frame, comm_event::kFrame);
  bit(kCe_Overrun, comm_event::kOverrun);
  bit(kCe_Rxover, comm_event::kRx_Over);
  bit(kCe_Rxparity, comm_event::kParity);
  bit(kCe_Txfull, comm_event::kTx_Full);
  return events;
}

std::vector<int> Comm_Mask_Events(std::uint32_t mask) {
  using namespace win_comm;
  std::vector<int> events;
  if (mask & kEv_Cts) events.push_back(comm_event::kCts);
  if (mask & kEv_Dsr) events.push_back(comm_event::kDsr);
  if (mask & kEv_Rlsd) events.push_back(comm_event::kCd);
  if (mask & kEv_Ring) events.push_back(comm_event::kRing);
  return events;
}

void Line_Event_Queue::Deliver(const std::function<void(int code)>& handler) {
  if (delivering_) return;
  delivering_ = true;
  while (!pending_.empty()) {
    const int code = pending_.front();
    pending_.pop_front();
    if (handler) handler(code);
  }
  delivering_ = false;
}

}  // namespace korvend
