// Every text that the link shows (CP932, lines joined by '\n'). The texts
// live in messages.cpp, which is built with the core's CP932 literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/comm.h"

namespace korvend {

// The block protocol's messages A to D (protocol.h).
std::string No_Connection_Message();              // A
std::string No_Syn_Message(std::int32_t number);  // B
std::string No_Ack_Message(std::int32_t number);  // C
std::string Zaurus_Cancelled_Message();           // D
// The text stream's messages.
std::string Send_Cancelled_Message();  // cancel seen right after a write
std::string Line_Cancelled_Message();  // cancel seen while output was held
std::string End_Held_Message();        // the end never left a held line
// Either method: the adapter or cable went away during the transfer.
std::string Line_Gone_Message();
// A work file of `size` bytes, more than kLargest_Optical_File, for the
// optical method: why it cannot go, and the largest size that can.
std::string Too_Large_Message(std::int64_t size);

// The five lines of the message for a port that cannot be used.
std::string Port_Unavailable_Message();
// The port message as shown: the five lines, then one line naming what COM
// `port_number` is on this machine and the system's reason, from the port's
// `detail`: "COM1 → /dev/ttyUSB0: Permission denied (group dialout)".
std::string Port_Message(int port_number, std::string_view detail);
// The same from the port's failure as data: Port_Message(port_number,
// Port_Detail(error)).
std::string Port_Message(int port_number, const Port_Error& error);

// The one line that tells a failed open (a port's `detail`), CP932:
//   Properties   Check_Open's problem itself: "unusable handshaking";
//   otherwise    "<device>: <the system's reason>", with a note in brackets
//                for a device that is no serial port ("(not a serial
//                device)"), for a refused permission the device's group
//                ("(group dialout)"), and for the steps that the device
//                refused ("(line settings refused)", "(time-outs refused)",
//                "(no thread for writing)").
// The system's reason is System_Reason (link/system_reason.h) of its code;
// without a code, only the note stands after the device.
std::string Port_Detail(const Port_Error& error);

}  // namespace korvend
