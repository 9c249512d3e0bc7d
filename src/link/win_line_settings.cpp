#include "link/win_line_settings.h"

#include "link/port_core.h"

namespace korvend {
namespace {

// A pending read waits this long for a first byte before it ends empty (and
// is made again): the longest the read's event stays quiet on a silent line.
constexpr DWORD kRead_Wait_Ms = 60000;

BYTE Dcb_Parity(char parity) {
  switch (parity) {
    case 'o':
      return ODDPARITY;
    case 'e':
      return EVENPARITY;
    case 'm':
      return MARKPARITY;
    case 's':
      return SPACEPARITY;
    default:
      return NOPARITY;
  }
}

}  // namespace

DCB Dcb_For(const Line_Params& line_format, int handshaking, DCB current) {
  DCB dcb = current;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = static_cast<DWORD>(line_format.bps);
  dcb.fBinary = TRUE;
  dcb.fParity = line_format.parity != 'n';
  dcb.fOutxCtsFlow = handshaking == 2;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  // XOFF that we send (our input queue filling up) must not stop our own
  // output: only the other side's XOFF does.
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = handshaking == 1;
  dcb.fInX = handshaking == 1;
  // A byte with a parity error becomes 00, which is never part of a reply
  // frame, so that a damaged byte cannot pass for one.
  dcb.fErrorChar = line_format.parity != 'n';
  dcb.fNull = FALSE;  // NUL bytes are data (the optical frames hold them)
  dcb.fRtsControl = handshaking == 2 ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  dcb.XonLim = kPort_Queue_Bytes / 4;
  dcb.XoffLim = kPort_Queue_Bytes / 4;
  dcb.ByteSize = static_cast<BYTE>(line_format.data_bits);
  dcb.Parity = Dcb_Parity(line_format.parity);
  dcb.StopBits = line_format.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.XonChar = kXon_Char;
  dcb.XoffChar = kXoff_Char;
  dcb.ErrorChar = 0;
  dcb.EofChar = 0;
  dcb.EvtChar = 0;
  return dcb;
}

COMMTIMEOUTS Port_Timeouts() {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kRead_Wait_Ms;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  return timeouts;
}

}  // namespace korvend
