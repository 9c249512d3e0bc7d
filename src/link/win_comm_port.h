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
// driver's queues are 2048 bytes each way (SetupComm). Reads never wait
// (ReadIntervalTimeout MAXDWORD, the other read time-outs 0). Output only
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
  Win_Comm_Port();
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

  // The device name of COM `port_number` ("\\.\COM5").
  static std::wstring Device_Name(int port_number);

  // Looks at the line's errors and modem lines now and reports what changed.
  void Check_Line();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace korvend
