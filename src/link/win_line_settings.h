// The Windows port's settings of the line, apart from any device, so that
// a test can check them: the DCB that Open gives the device and the
// time-outs of its reads.
#pragma once

#include <windows.h>

#include "link/setup.h"

namespace korvend {

// The DCB for `line_format` and `handshaking` (0 none, 1 XON/XOFF, 2
// RTS/CTS), on top of `current`, the device's own (only its length and
// reserved fields are kept): the speed, parity, data and stop bits of the
// format; binary; XON/XOFF both ways for handshaking 1 with XonChar 11 and
// XoffChar 13, and an XOFF we send never stops our own output; CTS flow and
// RTS handshake for 2, RTS raised otherwise; DTR raised; DSR ignored; NUL
// bytes kept; with parity a byte with a parity error arrives as 00; no abort
// on errors; XON and XOFF limits a quarter of the queue.
DCB Dcb_For(const Line_Params& line_format, int handshaking, DCB current);

// The time-outs of the port's reads: a read ends at once with the bytes
// there are; when there are none, at the first that arrives, or empty after
// a minute. Writes have none.
COMMTIMEOUTS Port_Timeouts();

}  // namespace korvend
