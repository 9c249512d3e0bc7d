#include "link/win_comm_port.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "link/line_events.h"
#include "link/setup.h"

namespace korvend {
namespace {

constexpr DWORD kBuffer_Size = 2048;
constexpr DWORD kRead_Chunk = 4096;
constexpr ULONGLONG kLine_Check_Ms = 50;
constexpr ULONGLONG kDrain_Margin_Ms = 250;
constexpr ULONGLONG kCancel_Wait_Ms = 1000;
// The least time between a close and the next open: the line is seen to drop
// (DTR and RTS fall, the other end notices the hang-up) before it is used
// again, as after the IR commander's initialisation.
constexpr ULONGLONG kReopen_Gap_Ms = 100;
constexpr DWORD kWatch_Mask = EV_BREAK | EV_ERR | EV_CTS | EV_DSR | EV_RLSD | EV_RING;

// The system's text for an error code, in CP932 like every text the program
// shows, followed by the code.
std::string System_Text(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 && text ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  std::string out;
  if (!wide.empty()) {
    const int size = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    if (size > 0)
      WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  }
  if (out.empty()) out = "system error";
  return out + " (" + std::to_string(error) + ")";
}

std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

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

// One overlapped write and its bytes; both live until the write has ended.
struct Pending_Write {
  OVERLAPPED overlapped{};
  std::string bytes;
};

}  // namespace

struct Win_Comm_Port::Impl {
  explicit Impl(Win_Comm_Port& owner_) : owner(owner_) {}

  bool Open() const { return handle != INVALID_HANDLE_VALUE; }

  // Ends the write that is done and hands the bytes queued meanwhile to the
  // next one. One write runs at a time: with several, a driver may let a
  // later one overtake an earlier one held by XOFF (Wine does).
  void Reap() {
    for (int round = 0; round < 4; ++round) {
      while (!writes.empty() && HasOverlappedIoCompleted(&writes.front()->overlapped)) {
        Pending_Write& w = *writes.front();
        DWORD written = 0;
        const BOOL ok = GetOverlappedResult(handle, &w.overlapped, &written, FALSE);
        if (!purging && (!ok || written != w.bytes.size())) line_gone = true;
        pending_bytes -= w.bytes.size();
        writes.pop_front();
      }
      if (!writes.empty() || unsent.empty() || purging || line_gone) return;
      auto write = std::make_unique<Pending_Write>();
      write->bytes.swap(unsent);
      DWORD written = 0;
      const BOOL done = WriteFile(handle, write->bytes.data(), static_cast<DWORD>(write->bytes.size()), &written,
                                  &write->overlapped);
      if (!done && GetLastError() != ERROR_IO_PENDING) {
        pending_bytes -= write->bytes.size();
        line_gone = true;
        return;
      }
      writes.push_back(std::move(write));
    }
  }

  // ClearCommError: the error bits become events; the counts are returned.
  COMSTAT Status() {
    COMSTAT stat{};
    DWORD errors = 0;
    if (!ClearCommError(handle, &errors, &stat)) return COMSTAT{};
    for (int code : Comm_Error_Events(errors)) {
      // TXFULL is ours to report, when Output overfills the queue.
      if (code != comm_event::kTx_Full) events.push_back(code);
    }
    return stat;
  }

  // Takes in what has arrived, without waiting. The read is made only for
  // bytes the driver holds: an overlapped read on an empty queue may take a
  // while to come back on some drivers (Wine's).
  void Fill() {
    if (line_gone) return;
    const DWORD waiting = Status().cbInQue;
    if (waiting == 0) return;
    char buffer[kRead_Chunk];
    ResetEvent(read_event);
    OVERLAPPED overlapped{};
    overlapped.hEvent = read_event;
    DWORD got = 0;
    BOOL ok = ReadFile(handle, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, &overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      // The time-outs make the read end at once; bounded all the same.
      if (WaitForSingleObject(read_event, 200) != WAIT_OBJECT_0) CancelIoEx(handle, &overlapped);
      ok = GetOverlappedResult(handle, &overlapped, &got, TRUE);
    }
    if (!ok) {
      if (GetLastError() != ERROR_OPERATION_ABORTED) line_gone = true;
      return;
    }
    input.append(buffer, got);
  }

  void Start_Watch() {
    watching = false;
    // A device that cannot tell its modem lines (a pty under Wine) gets no
    // WaitCommEvent: there it would only poll, and keep the device busy
    // past the close.
    DWORD modem = 0;
    if (!GetCommModemStatus(handle, &modem)) return;
    if (!SetCommMask(handle, kWatch_Mask)) return;
    Arm_Watch();
  }

  void Arm_Watch() {
    ResetEvent(watch_event);
    watch_overlapped = OVERLAPPED{};
    watch_overlapped.hEvent = watch_event;
    watch_mask = 0;
    if (WaitCommEvent(handle, &watch_mask, &watch_overlapped)) {
      watching = true;  // already done: taken at the next look
      return;
    }
    watching = GetLastError() == ERROR_IO_PENDING;
  }

  void Look_At_Watch() {
    if (!watching || !HasOverlappedIoCompleted(&watch_overlapped)) return;
    DWORD unused = 0;
    if (!GetOverlappedResult(handle, &watch_overlapped, &unused, FALSE)) {
      watching = false;  // the device cannot tell its lines
      return;
    }
    for (int code : Comm_Mask_Events(watch_mask)) events.push_back(code);
    Arm_Watch();
  }

  void Check_Soon() {
    const ULONGLONG now = GetTickCount64();
    if (last_check != 0 && now - last_check < kLine_Check_Ms) return;
    owner.Check_Line();
  }

  void Deliver() {
    if (delivering) return;
    delivering = true;
    while (!events.empty()) {
      const int code = events.front();
      events.pop_front();
      if (owner.OnComm) owner.OnComm(code);
    }
    delivering = false;
  }

  // Ends every operation still running on the handle and closes it.
  void Shut() {
    purging = true;
    SetCommMask(handle, 0);  // ends a WaitCommEvent
    CancelIoEx(handle, nullptr);
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      Reap();
      const bool watch_done = !watching || HasOverlappedIoCompleted(&watch_overlapped);
      if ((writes.empty() && watch_done) || GetTickCount64() - start > kCancel_Wait_Ms) break;
      Sleep(1);
    }
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    closed_at = GetTickCount64();
    // An operation that has still not ended must keep its memory.
    for (auto& w : writes) leaked.push_back(std::move(w));
    writes.clear();
    unsent.clear();
    pending_bytes = 0;
    watching = false;
    purging = false;
    input.clear();
    events.clear();
  }

  Win_Comm_Port& owner;
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE read_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE watch_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED watch_overlapped{};
  DWORD watch_mask = 0;
  bool watching = false;
  Line_Params format;
  std::deque<std::unique_ptr<Pending_Write>> writes;
  std::vector<std::unique_ptr<Pending_Write>> leaked;
  std::string unsent;           // queued, not yet handed to a write
  std::size_t pending_bytes = 0;  // in the running write and in `unsent`
  std::string input;
  bool line_gone = false;
  bool purging = false;
  ULONGLONG last_check = 0;
  ULONGLONG closed_at = 0;  // when the port was last closed; 0: never
  std::deque<int> events;
  bool delivering = false;
};

Win_Comm_Port::Win_Comm_Port() : d_(std::make_unique<Impl>(*this)) {}

Win_Comm_Port::~Win_Comm_Port() {
  Close();
  CloseHandle(d_->read_event);
  CloseHandle(d_->watch_event);
}

std::wstring Win_Comm_Port::Device_Name(int port_number) {
  return L"\\\\.\\COM" + std::to_wstring(port_number);
}

bool Win_Comm_Port::Open(Port_Failure* why, std::string* detail) {
  const auto fail = [&](Port_Failure failure, const std::string& text) {
    if (why) *why = failure;
    if (detail) *detail = text;
    return false;
  };
  if (why) *why = Port_Failure::None;
  if (Is_Open()) return fail(Port_Failure::Other, "the port is already open");
  const auto format = Parse_Line_Format(Line_Format);
  if (!format) return fail(Port_Failure::Other, "unusable line settings \"" + Line_Format + "\"");
  if (Handshaking < 0 || Handshaking > 2) return fail(Port_Failure::Other, "unusable handshaking");
  if (CommPort < 1) return fail(Port_Failure::Other, "no such port number");

  if (d_->closed_at != 0) {
    const ULONGLONG since = GetTickCount64() - d_->closed_at;
    if (since < kReopen_Gap_Ms) Sleep(static_cast<DWORD>(kReopen_Gap_Ms - since));
  }
  const std::wstring device = Device_Name(CommPort);
  const std::string name = Narrow(device);
  // No such port, held by another program, access denied: the device
  // cannot be used, whatever the system's exact reason.
  HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return fail(Port_Failure::Unavailable, name + ": " + System_Text(GetLastError()));
  }
  const auto refuse = [&](Port_Failure failure, const char* step) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    return fail(failure, name + ": " + step + ": " + System_Text(error));
  };

  SetupComm(handle, kBuffer_Size, kBuffer_Size);  // a size hint; some drivers ignore it
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) return refuse(Port_Failure::Unavailable, "not a serial port");
  dcb.BaudRate = static_cast<DWORD>(format->bps);
  dcb.fBinary = TRUE;
  dcb.fParity = format->parity != 'n';
  dcb.fOutxCtsFlow = Handshaking == 2;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  // XOFF that we send (our input queue filling up) must not stop our own
  // output: only the other side's XOFF does.
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = Handshaking == 1;
  dcb.fInX = Handshaking == 1;
  // A byte with a parity error becomes 00, which is never part of a reply
  // frame, so that a damaged byte cannot pass for one.
  dcb.fErrorChar = format->parity != 'n';
  dcb.fNull = FALSE;  // NUL bytes are data (the optical frames hold them)
  dcb.fRtsControl = Handshaking == 2 ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  dcb.XonLim = kBuffer_Size / 4;
  dcb.XoffLim = kBuffer_Size / 4;
  dcb.ByteSize = static_cast<BYTE>(format->data_bits);
  dcb.Parity = Dcb_Parity(format->parity);
  dcb.StopBits = format->stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.ErrorChar = 0;
  dcb.EofChar = 0;
  dcb.EvtChar = 0;
  if (!SetCommState(handle, &dcb)) return refuse(Port_Failure::Other, "line settings refused");

  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // with the totals 0: return at once
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(handle, &timeouts)) return refuse(Port_Failure::Other, "time-outs refused");

  Impl& d = *d_;
  d.handle = handle;
  d.format = *format;
  d.line_gone = false;
  d.input.clear();
  d.events.clear();
  d.last_check = 0;
  d.Status();  // errors left from before this open are not ours
  d.events.clear();
  d.Start_Watch();
  return true;
}

void Win_Comm_Port::Close() {
  Impl& d = *d_;
  if (!d.Open()) return;
  if (!d.line_gone) {
    d.Reap();
    const ULONGLONG queued = d.pending_bytes + d.Status().cbOutQue;
    const ULONGLONG budget =
        queued * static_cast<ULONGLONG>(Bits_Per_Char(d.format)) * 1000 /
            static_cast<ULONGLONG>(std::max<long>(d.format.bps, 1)) +
        kDrain_Margin_Ms;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      d.Reap();
      if (d.line_gone) break;
      if (d.writes.empty() && d.unsent.empty() && d.Status().cbOutQue == 0) break;
      if (GetTickCount64() - start >= budget) break;
      Sleep(2);
    }
    // What the line did not take in time is thrown away.
    if (!d.writes.empty() || !d.unsent.empty()) PurgeComm(d.handle, PURGE_TXABORT | PURGE_TXCLEAR);
  }
  d.Shut();
}

void Win_Comm_Port::Discard_Output() {
  Impl& d = *d_;
  if (!d.Open()) return;
  d.purging = true;
  d.pending_bytes -= d.unsent.size();
  d.unsent.clear();
  PurgeComm(d.handle, PURGE_TXABORT | PURGE_TXCLEAR);
  // Where the purge does not end the writes still running (Wine), they are
  // cancelled one by one; they end at once.
  for (auto& w : d.writes) CancelIoEx(d.handle, &w->overlapped);
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    d.Reap();
    if (d.writes.empty() || GetTickCount64() - start > kCancel_Wait_Ms) break;
    Sleep(1);
  }
  d.purging = false;
}

bool Win_Comm_Port::Is_Open() const { return d_->Open(); }

std::string Win_Comm_Port::Input() {
  Impl& d = *d_;
  if (!d.Open()) return {};
  if (d.input.empty()) d.Fill();
  const std::size_t count =
      InputLen > 0 ? std::min(d.input.size(), static_cast<std::size_t>(InputLen)) : d.input.size();
  std::string bytes = d.input.substr(0, count);
  d.input.erase(0, count);
  d.Deliver();
  return bytes;
}

bool Win_Comm_Port::Output(std::string_view bytes) {
  Impl& d = *d_;
  if (!d.Open() || d.line_gone) return false;
  d.Reap();
  if (d.pending_bytes + bytes.size() > kBuffer_Size) d.events.push_back(comm_event::kTx_Full);
  d.unsent.append(bytes);
  d.pending_bytes += bytes.size();
  d.Reap();
  d.Deliver();
  return !d.line_gone;
}

int Win_Comm_Port::InBufferCount() {
  Impl& d = *d_;
  if (!d.Open()) return 0;
  d.Check_Soon();
  d.Fill();
  d.Deliver();
  return static_cast<int>(d.input.size());
}

int Win_Comm_Port::OutBufferCount() {
  Impl& d = *d_;
  if (!d.Open()) return 0;
  d.Check_Soon();
  d.Reap();
  // The driver counts the bytes of the writes still running where it can
  // (a serial driver); where it cannot (a pty under Wine) those writes are
  // the queue.
  const std::size_t driver = d.Status().cbOutQue;
  d.Deliver();
  return static_cast<int>(std::max(d.pending_bytes, driver));
}

void Win_Comm_Port::Check_Line() {
  Impl& d = *d_;
  d.last_check = GetTickCount64();
  if (!d.Open() || d.line_gone) return;
  d.Status();
  d.Look_At_Watch();
  d.Deliver();
}

}  // namespace korvend
