// The serial port as the link code sees it: one port, configured through a
// few properties and then opened, read byte-wise, written and closed.
//
// The properties mirror a classic serial component: `CommPort` (1 = COM1),
// `Device` (the device to open for it; empty: the one COMn stands for),
// `Line_Format` ("9600,o,8,1": speed, parity n/o/e, data bits, stop bits),
// `Handshaking` (0 none, 1 XON/XOFF) and `InputLen` (bytes per Input call,
// 0 = all waiting). They take effect at Open. Buffers are 2048 bytes each way
// and RTS is raised while the port is open.
//
// Line events (errors, modem-line changes) are reported through `OnComm`
// with the classic codes: 1001 break, 1002 CTS time-out, 1003 DSR time-out,
// 1004 framing, 1006 overrun, 1007 CD time-out, 1008 receive buffer overflow,
// 1009 parity, 1010 transmit buffer full; 1 send, 2 receive, 3 CTS, 4 DSR,
// 5 CD, 6 ring. They are delivered on the window's thread, from within the
// port's own calls or from the window's event processing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace korvend {

// The `CommEvent` codes of the line events.
namespace comm_event {
inline constexpr int kSend = 1;      // send threshold reached
inline constexpr int kReceive = 2;   // characters received
inline constexpr int kCts = 3;       // CTS line changed
inline constexpr int kDsr = 4;       // DSR line changed
inline constexpr int kCd = 5;        // CD line changed
inline constexpr int kRing = 6;      // ring indicator
inline constexpr int kBreak = 1001;  // break received
inline constexpr int kCts_Timeout = 1002;
inline constexpr int kDsr_Timeout = 1003;
inline constexpr int kFrame = 1004;    // framing error
inline constexpr int kOverrun = 1006;  // receive overrun: characters lost
inline constexpr int kCd_Timeout = 1007;
inline constexpr int kRx_Over = 1008;  // receive buffer overflow
inline constexpr int kParity = 1009;   // parity error
inline constexpr int kTx_Full = 1010;  // transmit buffer full
}  // namespace comm_event

// Why Open failed. `Unavailable` is every failure that means "this port
// cannot be used": no such device, a device node with nothing behind it, no
// permission, held by another program, not a terminal. `Other` is the rest
// (unusable properties, a device that refuses the line settings, I/O errors).
enum class Port_Failure { None, Unavailable, Other };

// What kept a port from opening, one step finer than Port_Failure.
enum class Port_Fault {
  None,
  Properties,     // the properties themselves (Check_Open's problem)
  Not_Found,      // no device there, or a node with nothing behind it
  Permission,     // the system refused access
  Busy,           // another program holds the device
  Not_Serial,     // the device is no serial port (no terminal)
  Line_Settings,  // the device refused the line settings
  Time_Outs,      // the device refused the time-outs (Windows)
  No_Thread,      // no thread for writing could be started (Windows)
  System,         // any other failure of the system's
};

// The Port_Failure of a fault: Not_Found, Permission, Busy and Not_Serial
// are Unavailable, None is None, the rest Other.
Port_Failure Failure_Of(Port_Fault fault);

// A failed open as data, for the message layer (Port_Detail, Port_Message in
// link/messages.h), which alone makes its text. Filled by the port; nothing
// in it is formatted for the user.
struct Port_Error {
  Port_Fault fault = Port_Fault::None;
  std::string device;   // the system's name for the device ("/dev/ttyUSB0", "\\.\COM5")
  int system_code = 0;  // errno (POSIX) or GetLastError (Windows); 0 when none
  std::string group;    // POSIX, Permission: the group that owns the device, when known
  std::string problem;  // Properties: what Check_Open found (link/port_core.h)
  std::string user{};   // POSIX, Permission: the user this program runs as, when known
  bool member = false;  // POSIX, Permission: `user` is listed in `group`, which this session lacks

  Port_Failure Failure() const { return Failure_Of(fault); }
};

class Comm_Port {
 public:
  virtual ~Comm_Port() = default;

  int CommPort = 1;
  // The device that Open opens, as the system names it (CP932); empty: the
  // port's own lookup of COM`CommPort`. CommPort still names the port in
  // messages.
  std::string Device;
  std::string Line_Format = "9600,n,8,1";
  int Handshaking = 0;
  int InputLen = 0;

  // Opens the port with the properties above. On failure returns false and
  // says why in `why`, and in `detail` which device COMn is here and the
  // system's reason, as "<device>: <reason>" in the program's text encoding
  // (CP932), for example "/dev/ttyUSB0: Permission denied (group dialout)".
  // The real ports (System_Port, link/port_core.h) make `detail` from their
  // Port_Error through Port_Detail (link/messages.h).
  virtual bool Open(Port_Failure* why = nullptr, std::string* detail = nullptr) = 0;
  // What the last Open that failed found, as data, for the line of advice
  // in the port message (Port_Advice, link/messages.h); fault None when the
  // port keeps no such data (a test's port) or the last Open succeeded.
  virtual Port_Error Open_Error() const { return {}; }
  // Closes the port. Output still queued is sent first, waiting at most about
  // as long as the line needs for it; what a line held by XOFF still holds
  // then is dropped. A caller that must know its last bytes left waits for
  // OutBufferCount to reach 0 before it closes.
  virtual void Close() = 0;
  // Throws away the output still queued, in the port's buffer and the
  // driver's, at once (the classic component's OutBufferCount = 0). A cancel
  // or a failure calls it before Close, which then has nothing to wait for.
  virtual void Discard_Output() = 0;
  virtual bool Is_Open() const = 0;

  // Up to `InputLen` bytes that have arrived (all of them when 0); empty when
  // none are waiting. Never blocks.
  virtual std::string Input() = 0;
  // Queues bytes for sending; false when the port refuses them.
  virtual bool Output(std::string_view bytes) = 0;
  // Bytes received and not yet read.
  virtual int InBufferCount() = 0;
  // Bytes queued and not yet sent (held back by XOFF, or still leaving).
  virtual int OutBufferCount() = 0;
  // True once the line is gone: the device went away (an adapter unplugged,
  // a hang-up) or a write to it failed. Looks at the device now. A gone line
  // stays gone until Close: Output refuses, nothing more arrives, and what
  // was still queued is lost (it may read 0 in OutBufferCount: only this
  // tells a queue that left from one that was lost).
  virtual bool Line_Gone() { return false; }

  // The line-event handler; the code is the `CommEvent` of the event.
  std::function<void(int code)> OnComm;
};

}  // namespace korvend
