/*
 * Does the part of opening and closing a port that needs no system call. Open validates the
 * properties, then calls the virtual Open_Device, and stores each outcome in last_error_ so that
 * Open_Error agrees with what the caller got; the queue and drain helpers work only on their
 * arguments.
 */
#include "link/port_core.h"

#include <algorithm>

#include "link/messages.h"

namespace korvend {

std::optional<Line_Params> Check_Open(const Comm_Port& port, std::string& problem) {
  if (port.Is_Open()) {
    problem = "the port is already open";
    return std::nullopt;
  }
  const auto format = Parse_Line_Format(port.Line_Format);
  if (!format) {
    problem = "unusable line settings \"" + port.Line_Format + "\"";
    return std::nullopt;
  }
  if (port.Handshaking < 0 || port.Handshaking > 2) {
    problem = "unusable handshaking";
    return std::nullopt;
  }
  if (port.CommPort < 1) {
    problem = "no such port number";
    return std::nullopt;
  }
  return format;
}

bool Fail_Open(Port_Failure* why, std::string* detail, Port_Failure failure, const std::string& text) {
  if (why) *why = failure;
  if (detail) *detail = text;
  return false;
}

Port_Failure Failure_Of(Port_Fault fault) {
  switch (fault) {
    case Port_Fault::None:
      return Port_Failure::None;
    case Port_Fault::Not_Found:
    case Port_Fault::Permission:
    case Port_Fault::Busy:
    case Port_Fault::Not_Serial:
      return Port_Failure::Unavailable;
    default:
      return Port_Failure::Other;
  }
}

bool System_Port::Open(Port_Error& error) {
  error = Port_Error{};
  const auto format = Check_Open(*this, error.problem);
  if (!format) {
    error.fault = Port_Fault::Properties;
    last_error_ = error;
    return false;
  }
  error.problem.clear();
  if (Open_Device(*format, error)) {
    // Open_Device may have named the device in `error` already; a success hands back an empty one.
    error = Port_Error{};
    last_error_ = error;
    return true;
  }
  // Fault None stands for success, so a failure must not keep it.
  if (error.fault == Port_Fault::None) error.fault = Port_Fault::System;
  last_error_ = error;
  return false;
}

bool System_Port::Open(Port_Failure* why, std::string* detail) {
  if (why) *why = Port_Failure::None;
  Port_Error error;
  if (Open(error)) return true;
  return Fail_Open(why, detail, error.Failure(), Port_Detail(error));
}

// Exactly full is not over: 2000 + 48 gives false, 2000 + 49 true.
bool Overfills(std::uint64_t queued, std::uint64_t adding) { return queued + adding > kPort_Queue_Bytes; }

std::string Take_Input(std::string& held, int input_len) {
  const std::size_t count =
      input_len > 0 ? std::min(held.size(), static_cast<std::size_t>(input_len)) : held.size();
  std::string bytes = held.substr(0, count);
  held.erase(0, count);
  return bytes;
}

std::uint64_t Drain_Wait_Ms(std::uint64_t queued, const Line_Params& format) {
  const auto bits = static_cast<std::uint64_t>(Bits_Per_Char(format));
  // The floor of 1 prevents a division by zero. Multiplying before dividing loses less to
  // rounding: 960 bytes of 10 bits at 9600 bps give 1000 ms, plus the margin of 250.
  const auto bps = static_cast<std::uint64_t>(std::max<long>(format.bps, 1));
  return queued * bits * 1000 / bps + kDrain_Margin_Ms;
}

}  // namespace korvend
