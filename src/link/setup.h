// Port configurations and the port check.
//
// The port is configured for one use at a time and is open only while that
// use lasts:
//
//   use                  Line_Format                  Handshaking  InputLen
//   cable ("OP15")       <plan's speed>,n,8,1         1 XON/XOFF   unchanged
//   optical ("OPT")      <plan's speed>,o,8,1         0 none       1
//   IR commander         9600,n,8,1                   0 none       1
//   port check           <chosen speed>,n,8,1         unchanged    unchanged
//
// The speeds come resolved (link/send_plan.h): the plan's is the cable's
// speed setting or the optical adapter's fixed speed, written in decimal
// without a blank. A speed of 0 (a setting outside the speed list) is
// handed on; no port accepts it, so the open fails. The port is COMn of the
// plan's Port_Target, opened on its device (Comm_Port::Device, the plan's
// override when it has one).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/host.h"
#include "link/comm.h"
#include "link/send_plan.h"

namespace korvend {

// True when the port `port` (COMn on its device, or on the port's own lookup
// when the device is empty) opens at `bps` bit/s with ",n,8,1"; the port is
// opened and closed again at once. Every failure shows the port message
// (Port_Message) through `host` before it returns false: the settings
// screen's save stops on false, and never without saying why.
bool Check_Port(Comm_Port& comm, const Port_Target& port, long bps, Ui_Host& host);

enum class Port_Use { Cable, Optical, Ir_Commander };

// The `Line_Format` string of a use at `bps` (table above; the IR
// commander's speed is its own).
std::string Line_Format_For(Port_Use use, long bps);

// Configures `comm` for `use` of `plan` in the order CommPort, Device
// (Plan_Device), Line_Format, Handshaking, open, InputLen, closing it first
// if it is open. When the open fails because the device is unavailable,
// the port message (Port_Message) is shown through `host`; any other
// failure is silent. False when the port is not open.
bool Open_Port(Comm_Port& comm, Port_Use use, const Send_Plan& plan, Ui_Host& host);

// A `Line_Format` string taken apart: "9600,o,8,1".
struct Line_Params {
  long bps = 0;       // above 0
  char parity = 'n';  // 'n' none, 'o' odd, 'e' even, 'm' mark, 's' space
  int data_bits = 8;  // 5 to 8
  int stop_bits = 1;  // 1 or 2
  bool operator==(const Line_Params&) const = default;
};

// Parses a `Line_Format` string: four items separated by commas, blanks around an
// item allowed, the parity letter in either case. Nothing for anything else.
std::optional<Line_Params> Parse_Line_Format(std::string_view text);

// Bits on the line per character: start bit, data bits, parity bit, stop bits.
int Bits_Per_Char(const Line_Params& format);

}  // namespace korvend
