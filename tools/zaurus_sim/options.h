// The simulator's command line.
#pragma once

#include <string>

#include "faults.h"

namespace zsim {

enum class Method { Optical, Cable };

struct Options {
  std::string dir;
  int port = 1;
  Method method = Method::Optical;
  std::string out;
  double timeout_s = 60;
  bool quiet = false;
  bool show = false;   // print what was received, as text
  bool table = false;  // print what was received as the viewer's table
  // The line's own pace: bytes are taken and replies given at the bit rate
  // the sender chose (11 bits a byte with parity, 10 without).
  bool pace = false;
  // Cable, paced: the adapter's buffer; XOFF when this many bytes wait in
  // it, XON when a quarter of them are left (0: never held).
  long hold_bytes = 0;
  // The line settings are checked against the method (speed, odd parity,
  // XON/XOFF); a wrong line fails the transfer.
  bool line_check = true;
  // With the line check, also refuse a cable line with IXANY (any byte
  // restarts output held by XOFF).
  bool ixany_check = true;
  // The sender is a QEMU guest whose serial device QEMU carries onto the
  // pty: the line's flow control is not seen here and not checked.
  bool qemu_line = false;
  // Cable: the speed the line must run at (0: any of 300 to 19200).
  long speed = 0;
  // For tests: a pause before every look at the line, so that the sender
  // can close and reopen it before the simulator notices.
  long slow_poll_ms = 0;
  Fault_Options faults;
};

extern const char* const kUsage;

// The options, or false with `error` set (bad usage). `help` is set for
// --help.
bool Parse_Options(int argc, char** argv, Options& options, std::string& error, bool& help);

}  // namespace zsim
