// What the two port layers (posix_comm_port.*, win_comm_port.*) share: the
// front of Open (System_Port) with the checks of the properties, the size of
// the queues, how often the line is looked at, and how long Close waits for
// queued output. Plain C++, so that it is tested without a device.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A port on a system's own device: the base of Posix_Comm_Port and
// Win_Comm_Port. Its Open is the one front of both: it runs Check_Open, and
// only when the properties pass hands the line format to the system's part
// (Open_Device), which opens the device and, on failure, fills in what the
// system said as a Port_Error. Neither part formats a text: Open's `detail`
// is made by Port_Detail (link/messages.h) from that Port_Error.
class System_Port : public Comm_Port {
 public:
  System_Port() = default;
  System_Port(const System_Port&) = delete;  // a port owns its device
  System_Port& operator=(const System_Port&) = delete;

  bool Open(Port_Failure* why = nullptr, std::string* detail = nullptr) final;
  // As Open, with a failure as data: false with `error` filled in (its
  // fault None on success).
  bool Open(Port_Error& error);
  // The failure of the last Open (either form); fault None after a success.
  Port_Error Open_Error() const final { return last_error_; }

  // Looks at the line now (the driver's error counters or error bits, the
  // modem lines) and reports what changed through OnComm.
  virtual void Check_Line() = 0;

 private:
  // Opens the device of `CommPort` with `format` and the other properties,
  // which Check_Open passed; the port is not open. False with `error`
  // filled in (fault and device at least) when it cannot, the device then
  // left as it was found.
  virtual bool Open_Device(const Line_Params& format, Port_Error& error) = 0;

  Port_Error last_error_;
};

// The ports of one kind (a port file's own state, `Port`) with a device open
// on this thread, for the window's wait on them (Qt_Idle). A port adds itself
// when its device opens and removes itself when it lets the device go.
template <typename Port>
struct Open_On_Thread {
  static std::vector<Port*>& List() {
    thread_local std::vector<Port*> ports;
    return ports;
  }
  static void Add(Port* port) { List().push_back(port); }
  static void Remove(Port* port) {
    auto& ports = List();
    ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
  }
};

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
