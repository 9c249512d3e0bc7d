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
// The port message with the line of advice for `error` (Port_Advice), when
// it has one, between the five lines and the line of `detail`.
std::string Port_Message(int port_number, std::string_view detail, const Port_Error& error);
// The same from the port's failure as data: Port_Message(port_number,
// Port_Detail(error), error).
std::string Port_Message(int port_number, const Port_Error& error);

// The one line that says which of the five lines' causes it is and what the
// user can do about it, CP932; empty for the faults that have none (the
// properties, the line settings and the other "Other" failures, and a port
// that keeps no data):
//   Permission   with the group known: join it and log in again, the command
//                spelt out with the user's name ("sudo adduser taro
//                dialout"), or only log in again when the group lists the
//                user already; without it: no right to use the port
//   Busy         another program uses the port (the system does not say
//                which): end it or pick another port
//   Not_Found    no such port on this machine: is the adapter plugged in
//   Not_Serial   the device is no serial port: pick another port
std::string Port_Advice(const Port_Error& error);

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
