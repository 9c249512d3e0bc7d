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
// Failures. Open (the shared front, System_Port in port_core.h) fills in a
// Port_Error (comm.h) with the device "\\.\COMn", GetLastError's code and
// the fault: an unavailable device (no such port: not found; held by another
// program or access denied: busy; no serial port: GetCommState refused)
// told from every other failure (a device that refuses the line settings or
// the time-outs, no thread for writing). The texts are the message layer's
// (Port_Detail, messages.h; the system's own text by FormatMessageW).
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

#include "link/port_core.h"

namespace korvend {

class Win_Comm_Port final : public System_Port {
 public:
  // `settings_dir` holds the port map PORTS.INI (port_names.h); empty: none.
  explicit Win_Comm_Port(std::string settings_dir = {});
  ~Win_Comm_Port() override;

  void Close() override;
  bool Is_Open() const override;
  std::string Input() override;
  bool Output(std::string_view bytes) override;
  int InBufferCount() override;
  int OutBufferCount() override;
  bool Line_Gone() override;
  void Check_Line() override;

  // Throws away the output still queued (PurgeComm), at once.
  void Discard_Output() override;

  // The device name of COM `port_number` ("\\.\COM5"), or the one that
  // PORTS.INI of `settings_dir` assigns to it (Com_Device_Name).
  static std::wstring Device_Name(int port_number, const std::string& settings_dir = {});

  // Waits until bytes arrive at a port open on this thread, at most `max_ms`;
  // with `messages` also until a window message is there (MsgWaitFor-
  // MultipleObjectsEx, QS_ALLINPUT), for a window's Link_Host::Idle
  // (Qt_Idle). The bytes that woke it are taken into their port's input;
  // true when bytes woke it.
  static bool Wait_For_Input(int max_ms, bool messages);

 private:
  bool Open_Device(const Line_Params& format, Port_Error& error) override;

  struct Impl;
  std::unique_ptr<Impl> d_;
  std::string settings_dir_;
};

}  // namespace korvend
