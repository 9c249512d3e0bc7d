// The serial port on Qt SerialPort, for Linux and other Unix systems.
//
// Port numbers. COMn is the device that the symbolic link `comN` (lower case)
// in the settings directory points to; without such a link it is
// /dev/ttyS<n-1>. A pseudo-terminal works as a port (the simulated Zaurus in
// tools/ makes such a link to its pty).
//
// Principles of operation. Open applies the properties (Line_Format, Handshaking)
// to a QSerialPort with 2048-byte buffers, raises RTS (a device that refuses
// modem-line calls, like a pty, is no failure) and then sets every termios
// flag itself, since QSerialPort leaves some as an earlier program set them
// and sets IXANY for XON/XOFF: raw both ways, no echo or CR/NL mapping, no
// stripping, XON/XOFF with the characters 11 and 13 only for handshaking 1,
// never IXANY, and with parity INPCK and IGNPAR, so that bytes with a parity
// or framing error are dropped. The port does not need a running Qt event loop:
// Output pushes the bytes towards the device at once, and InBufferCount and
// OutBufferCount look at the device themselves (a zero-time poll). With an
// event loop running (Qt_Idle) incoming bytes are taken in as they arrive.
//
// Line events. Where the serial driver keeps error counters (TIOCGICOUNT) the
// port reports new breaks, framing, overrun and parity errors and modem-line
// changes through OnComm; a driver that only tells the modem lines' states
// gets the line changes; a pty gets none. The line is looked at every 100 ms
// while an event loop runs and at every InBufferCount or OutBufferCount call
// at most every 50 ms. Events are delivered one at a time, never re-entering
// the handler. An Output that takes the queue beyond 2048 bytes reports
// TXFULL (1010); the bytes are still queued, none is lost.
//
// Failures. Open tells an unavailable device (none there, a node with nothing
// behind it, no permission, held by another program, not a terminal) from
// every other failure, and gives the device and the system's reason, with
// the device's group when permission is refused. A device that another
// holder keeps exclusive (TIOCEXCL) is held by another program even for
// root, who could open it all the same; it is looked at before anything is
// written. Our own open is exclusive (TIOCEXCL) until Close.
//
// A lost line. The line is gone once the device hangs up or reports an error
// (POLLHUP, POLLERR: a pty whose other end closed, TIOCVHANGUP, an unplugged
// USB adapter), or a read or write fails with EIO, ENXIO or ENODEV. It is
// found by Line_Gone (a zero-time poll), by a failed write, and by the line
// checks. The port then lets go of the device at once: the bytes already
// read stay readable, the queued output is thrown away (a driver's close
// would wait up to 30 s for it), and the device is closed, so that no event
// loop keeps waking on it. Output returns false, OutBufferCount reads 0, and
// the port counts as open until Close. The next Open finds the device
// afresh. Close first lets the queued output leave,
// waiting at most as long as the line needs for it plus a quarter second;
// what a stalled line (XOFF) still holds then is discarded, so Close never
// hangs. Close blocks the caller's thread during that wait; Discard_Output
// first leaves it nothing to wait for.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "link/comm.h"
#include "link/qt_idle.h"

namespace korvend {

class Posix_Comm_Port final : public Comm_Port {
 public:
  // `settings_dir`: the settings directory (a program path, CP932), where the
  // comN links are looked up.
  explicit Posix_Comm_Port(std::string settings_dir);
  ~Posix_Comm_Port() override;
  Posix_Comm_Port(const Posix_Comm_Port&) = delete;
  Posix_Comm_Port& operator=(const Posix_Comm_Port&) = delete;

  bool Open(Port_Failure* why = nullptr, std::string* detail = nullptr) override;
  void Close() override;
  void Discard_Output() override;
  bool Is_Open() const override;
  std::string Input() override;
  bool Output(std::string_view bytes) override;
  int InBufferCount() override;
  int OutBufferCount() override;
  bool Line_Gone() override;

  // The device that COM `port_number` stands for (a system path).
  std::string Device_Path(int port_number) const;

  // Looks at the line's counters or modem lines now and reports what changed.
  void Check_Line();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace korvend
