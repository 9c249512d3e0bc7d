// The serial port on termios and the system's own calls, for Linux and other
// Unix systems. No Qt: the window's wait (Qt_Idle) asks it which descriptors
// to wake on.
//
// Port numbers. COMn is the device that the symbolic link `comN` (lower case)
// in the settings directory points to; without such a link it is
// /dev/ttyS<n-1>. A pseudo-terminal works as a port (the simulated Zaurus in
// tools/ makes such a link to its pty).
//
// Principles of operation. Open (the shared front, System_Port in
// port_core.h) opens the device non-blocking (O_RDWR | O_NOCTTY |
// O_NONBLOCK), makes it exclusive (below), keeps its termios settings to put
// them back at Close, and then sets every termios flag itself, so that
// nothing an earlier program left there is inherited: the speed (the
// termios speeds from 50 to 230400 bit/s; any other is refused), raw both
// ways, no echo or CR/NL mapping, no stripping, XON/XOFF with the characters
// 11 and 13 (IXON, IXOFF) only for handshaking 1, never IXANY, RTS/CTS
// (CRTSCTS) for 2, and with parity INPCK and IGNPAR, so that bytes with a
// parity or framing error are dropped; a line that an XOFF left stopped
// starts released. RTS is raised (a device that refuses
// modem-line calls, like a pty, is no failure). Input holds up to 2048 bytes
// read from the device (the rest waits in the driver); Output queues in the
// port and hands the driver at once what it takes, so a line held by XOFF
// keeps the bytes in the port's queue (OutBufferCount counts it and the
// driver's TIOCOUTQ). Nothing waits for an event loop: InBufferCount and
// OutBufferCount look at the device themselves (a zero-time poll, a
// non-blocking read and write). While the window waits (Qt_Idle, through
// Waits and Take_Arrived) incoming bytes are taken in as they arrive and
// queued output moves on as the line takes it.
//
// Line events. Where the serial driver keeps error counters (TIOCGICOUNT) the
// port reports new breaks, framing, overrun and parity errors and modem-line
// changes through OnComm; a driver that only tells the modem lines' states
// gets the line changes; a pty gets none. The line is looked at every 100 ms
// while the window waits and at every InBufferCount or OutBufferCount call at
// most every 50 ms. Events are delivered one at a time, never re-entering the
// handler. An Output that takes the queue beyond 2048 bytes reports TXFULL
// (1010); the bytes are still queued, none is lost.
//
// Exclusive use. An open port holds both the device's exclusive flag
// (TIOCEXCL: other opens fail with EBUSY, except root's) and an exclusive
// lock on its descriptor (flock). The lock tells a live holder from a flag
// left over: the system ends a lock with the last descriptor of its holder,
// also of one that was killed, while the flag stays as long as anybody keeps
// the device open (a pty's other end, another program that has it open
// without the flag). So an open that finds the lock held says the device is
// busy (EBUSY), and one that finds the flag without the lock ends the flag
// and goes on. An open refused with EBUSY by the flag (not root) is busy: the
// system gives no descriptor to ask the lock with. The lock is on the device
// node: another node of the same device (a second mknod) is not seen. Close
// ends both.
//
// Low latency. A USB adapter's driver (ftdi_sio) hands on received bytes
// only when its latency timer runs out, 16 ms by default, and the optical
// method waits for a short reply before every block. Open asks the driver
// for low latency (ASYNC_LOW_LATENCY among the serial_struct flags,
// TIOCGSERIAL then TIOCSSERIAL), which makes that timer 1 ms; Close clears
// the flag again when Open set it, and leaves it alone when it was set
// before. A device that refuses (a pty: ENOTTY; a driver that wants root:
// EPERM) is used as it is, silently. Linux only; elsewhere nothing is asked.
//
// Failures. Open fills in a Port_Error (comm.h) with the device's path, the
// errno and the fault: not found (ENOENT, ENXIO, ENODEV, ...), permission
// (EACCES, EPERM; with the group that owns the device, since joining it is
// the usual cure), busy, not a serial device (ENOTTY, EISDIR), the line
// settings refused (also a speed that termios has not: EINVAL), other. The
// texts are the message layer's (Port_Detail, messages.h).
//
// A lost line. The line is gone once the device hangs up or reports an error
// (POLLHUP, POLLERR: a pty whose other end closed, TIOCVHANGUP, an unplugged
// USB adapter), or a read fails with EIO, ENXIO or ENODEV, or a write fails
// (other than EAGAIN). It is found by Line_Gone (a zero-time poll), by a
// failed write, and by the line checks. The port then lets go of the device
// at once: the bytes already read stay readable, the queued output is thrown
// away (a driver's close would wait up to 30 s for it), and the device is
// closed, so that no wait keeps waking on it. Output returns false,
// OutBufferCount reads 0, and the port counts as open until Close. The next
// Open finds the device afresh.
//
// Close first lets the queued output leave, waiting at most as long as the
// line needs for it plus a quarter second; what a stalled line (XOFF) still
// holds then is discarded, so Close never hangs. It puts back the termios
// settings found at the open, ends the exclusive flag and the lock, and
// closes. Close blocks the caller's thread during that wait; Discard_Output
// first leaves it nothing to wait for.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/port_core.h"

namespace korvend {

class Posix_Comm_Port final : public System_Port {
 public:
  // `settings_dir`: the settings directory (a program path, CP932), where the
  // comN links are looked up.
  explicit Posix_Comm_Port(std::string settings_dir);
  ~Posix_Comm_Port() override;

  void Close() override;
  void Discard_Output() override;
  bool Is_Open() const override;
  std::string Input() override;
  bool Output(std::string_view bytes) override;
  int InBufferCount() override;
  int OutBufferCount() override;
  bool Line_Gone() override;
  void Check_Line() override;

  // The device that COM `port_number` stands for (a system path).
  std::string Device_Path(int port_number) const;

  // For the window's wait (Qt_Idle), on the thread the ports were opened on.
  // Waits: first looks at each open port's line (a gone line is let go,
  // the line checked when 100 ms have passed since its last look), then says
  // what to wake on: each device with room for input (`read`) and each with
  // output queued (`write`). Take_Arrived, after the wait: each port takes in
  // what arrived and hands the driver what it now takes.
  struct Port_Wait {
    int fd;
    bool read;
    bool write;
  };
  static std::vector<Port_Wait> Waits();
  static void Take_Arrived();

 private:
  bool Open_Device(const Line_Params& format, Port_Error& error) override;

  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The low-latency steps of Open and Close (above) on a device's serial
// flags as `get` and `set` reach them (the port: TIOCGSERIAL and TIOCSSERIAL
// on its descriptor); each is false when the device refuses.
struct Serial_Flags_Access {
  std::function<bool(int& flags)> get;
  std::function<bool(int flags)> set;
};
// The access of the open descriptor `fd`: refuses everything where the
// system has no serial flags.
Serial_Flags_Access Serial_Flags_Of(int fd);
// The flag that asks for low latency; 0 where the system has none.
int Low_Latency_Flag();
// Sets the flag; true when it was not set and now is (the close then clears it).
bool Ask_Low_Latency(const Serial_Flags_Access& access);
// Clears the flag, the other flags as the device has them now.
void Put_Back_Low_Latency(const Serial_Flags_Access& access);

}  // namespace korvend
