// The serial port on the Win32 communications functions, for Windows.
//
// Port numbers. COMn is the device \\.\COMn. (Under Wine, COMn is what the
// link `comn` in the prefix's dosdevices folder points to, a pty as well as
// a serial device.)
//
// Principles of operation. Open applies the properties with one DCB: the
// speed, parity, data and stop bits of `Line_Format`; XON/XOFF both ways for
// `Handshaking` 1 (XonChar 11, XoffChar 13, and our own sending never waits
// for an XOFF we sent ourselves), RTS/CTS for 2; RTS and DTR are raised; NUL
// bytes are kept, and with parity a byte with a parity error arrives as 00. The
// driver's queues are 2048 bytes each way (SetupComm). The DCB and the
// time-outs that the line had before are kept and put back when the port
// closes, and when an open fails after changing them. Input never waits:
// one overlapped read is kept pending (ReadIntervalTimeout and
// ReadTotalTimeoutMultiplier MAXDWORD, so that it ends at the first byte
// that arrives, or ends empty after a minute), and Input and InBufferCount
// take what it and the driver hold. Its event is what Wait_For_Input waits
// on, so a waiting window wakes as soon as a byte arrives. Output only
// queues: a thread of the port's own writes the queue, one write at a time,
// so a line held by XOFF never blocks the caller and no byte overtakes
// another, and what is queued while a write runs goes out in the next one,
// all at once (a byte a write would cost a system call or more a byte).
// OutBufferCount counts the running write and what waits for the next, or
// the driver's own count where that is larger (looked at at most once a
// millisecond).
//
// Line events. ClearCommError's error bits give 1001 break, 1004 framing,
// 1006 overrun, 1008 receive buffer overflow, 1009 parity; WaitCommEvent,
// where the device tells its modem lines (GetCommModemStatus), the
// modem-line changes 3, 4, 5 and 6. The line
// is looked at on every InBufferCount or OutBufferCount call, at most every
// 50 ms. Events are delivered one at a time, never re-entering the handler.
// An Output that takes the queue beyond 2048 bytes reports TXFULL (1010); the
// bytes are still queued, none is lost.
//
// An Open right after a Close waits until 100 ms have passed since it, so
// that the line is seen to drop in between (the other end notices the
// hang-up) before it is used again.
//
// Failures. Open tells an unavailable device (no such port, held by another
// program, access denied, no serial port: every failure to open the device as
// a serial port) from every other failure (unusable properties, a device that
// refuses the line settings); the detail is "\\.\COMn: <the system's text>".
//
// A lost line. Once the line is gone (a write or a read fails, or
// ClearCommError says the device is gone: under Wine ERROR_NOT_READY and
// ERROR_BROKEN_PIPE for a pty whose other end closed) Output returns false,
// nothing more is read or asked of the device, and the port stays open until
// Close, which throws the queued output away. Line_Gone looks at the device
// now (ClearCommError).
//
// Close first lets the queued output leave, waiting at most as long as the
// line needs for it plus a quarter second; what a stalled line (XOFF) still
// holds then is discarded, so Close never hangs. Discard_Output throws the
// queued output away at once (PurgeComm), for a cancel.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "link/comm.h"

namespace korvend {

class Win_Comm_Port final : public Comm_Port {
 public:
  // `settings_dir` holds the port map PORTS.INI (port_names.h); empty: none.
  explicit Win_Comm_Port(std::string settings_dir = {});
  ~Win_Comm_Port() override;
  Win_Comm_Port(const Win_Comm_Port&) = delete;
  Win_Comm_Port& operator=(const Win_Comm_Port&) = delete;

  bool Open(Port_Failure* why = nullptr, std::string* detail = nullptr) override;
  void Close() override;
  bool Is_Open() const override;
  std::string Input() override;
  bool Output(std::string_view bytes) override;
  int InBufferCount() override;
  int OutBufferCount() override;
  bool Line_Gone() override;

  // Throws away the output still queued (PurgeComm), at once.
  void Discard_Output() override;

  // The device name of COM `port_number` ("\\.\COM5"), or the one that
  // PORTS.INI of `settings_dir` assigns to it (Com_Device_Name).
  static std::wstring Device_Name(int port_number, const std::string& settings_dir = {});

  // Looks at the line's errors and modem lines now and reports what changed.
  void Check_Line();

  // Waits until bytes arrive at a port open on this thread, at most `max_ms`;
  // with `messages` also until a window message is there (MsgWaitFor-
  // MultipleObjectsEx, QS_ALLINPUT), for a window's Link_Host::Idle
  // (Qt_Idle). The bytes that woke it are taken into their port's input;
  // true when bytes woke it.
  static bool Wait_For_Input(int max_ms, bool messages);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  std::string settings_dir_;
};

}  // namespace korvend
