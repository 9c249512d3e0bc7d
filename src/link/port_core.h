// What the two port layers (posix_comm_port.*, win_comm_port.*) share: the
// checks of the properties at the start of Open, the size of the queues, how
// often the line is looked at, and how long Close waits for queued output.
// Plain C++, so that it is tested without a device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/comm.h"
#include "link/setup.h"

namespace korvend {

// The bytes each way: the input buffer and the output queue. An Output that
// takes the queue beyond it reports TXFULL (Overfills).
inline constexpr int kPort_Queue_Bytes = 2048;

// The least time between two looks at the line made by InBufferCount or
// OutBufferCount (a caller asking after every byte would pay a system call
// for each).
inline constexpr int kLine_Check_Ms = 50;

// The XON and XOFF characters of handshaking 1, both ways.
inline constexpr char kXon_Char = 0x11;
inline constexpr char kXoff_Char = 0x13;

// What Close waits beyond the line's own time for the queued output.
inline constexpr int kDrain_Margin_Ms = 250;

// The checks that come before Open touches a device: the port is not open
// yet, `Line_Format` parses, `Handshaking` is 0 to 2 and `CommPort` at least
// 1. The line format taken apart; otherwise nothing, with the reason (a
// detail for Port_Failure::Other) in `problem`.
std::optional<Line_Params> Check_Open(const Comm_Port& port, std::string& problem);

// Says why an Open failed, through Open's `why` and `detail` (either may be
// null); returns false, for `return Fail_Open(...)`.
bool Fail_Open(Port_Failure* why, std::string* detail, Port_Failure failure, const std::string& text);

// True when `adding` bytes on top of `queued` take the output queue beyond
// kPort_Queue_Bytes (TXFULL is reported; the bytes are still queued).
bool Overfills(std::uint64_t queued, std::uint64_t adding);

// Takes what Input hands out from `held`: up to `input_len` bytes from its
// front, all of it when `input_len` is 0 or less.
std::string Take_Input(std::string& held, int input_len);

// How long Close waits for `queued` bytes to leave: the line's time for them
// at `format`, plus kDrain_Margin_Ms.
std::uint64_t Drain_Wait_Ms(std::uint64_t queued, const Line_Params& format);

}  // namespace korvend
