#include "link/win_comm_port.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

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

// True for the errors of a call on an open port that mean its device is
// gone. Wine, for a pty whose other end closed: ERROR_NOT_READY from
// ClearCommError, GetCommState and WriteFile, ERROR_BROKEN_PIPE from
// ReadFile. Windows' drivers, for an unplugged USB adapter: access denied,
// a bad command, a general failure, the device not connected or removed.
bool Means_Gone(DWORD error) {
  switch (error) {
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_FILE_NOT_FOUND:
      return true;
    default:
      return false;
  }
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

// Writes what the port queues, on a thread of its own, one write at a time:
// a write held by XOFF never blocks the caller, no byte overtakes another (with
// several writes running, a driver may let a later one pass an earlier one
// held by XOFF; Wine does), and what is queued while a write runs goes out in
// the next one, all at once. The thread owns the writer with the port, so a
// write that no cancel ends can never outlive the memory it uses.
class Port_Writer : public std::enable_shared_from_this<Port_Writer> {
 public:
  explicit Port_Writer(HANDLE handle) : handle_(handle) {}
  ~Port_Writer() { CloseHandle(event_); }
  Port_Writer(const Port_Writer&) = delete;
  Port_Writer& operator=(const Port_Writer&) = delete;

  void Start() {
    thread_ = std::thread([self = shared_from_this()] { self->Run(); });
  }

  // Queues `bytes` behind what is queued; false once a write has failed.
  // `before`: what was queued until now.
  bool Queue(std::string_view bytes, std::size_t& before) {
    std::lock_guard lock(mu_);
    before = waiting_.size() + running_;
    if (gone_) return false;
    waiting_.append(bytes);
    work_.notify_one();
    return true;
  }

  // The bytes not yet written: in the running write and waiting for the next.
  std::size_t Queued() {
    std::lock_guard lock(mu_);
    return waiting_.size() + running_;
  }

  bool Line_Gone() {
    std::lock_guard lock(mu_);
    return gone_;
  }

  // Throws away what waits, ends the running write (cancelled, purged) and
  // waits for its end, `limit_ms` at most. Writing goes on after it.
  void Discard(ULONGLONG limit_ms) {
    std::unique_lock lock(mu_);
    discarding_ = true;
    waiting_.clear();
    // Also what a driver holds after its write has ended.
    PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
    End_Running(lock, limit_ms);
    discarding_ = false;
    work_.notify_one();
  }

  // Ends the thread, with what is queued thrown away; waits `limit_ms` at
  // most for a running write to end, and lets go of the thread if it does not.
  void Stop(ULONGLONG limit_ms) {
    bool finished = false;
    {
      std::unique_lock lock(mu_);
      stopping_ = true;
      waiting_.clear();
      work_.notify_one();
      End_Running(lock, limit_ms);
      finished = ended_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return finished_; });
    }
    if (!thread_.joinable()) return;
    // A thread whose write ends only later finishes then, on its own.
    if (finished) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

 private:
  void Run() {
    std::string chunk;
    std::unique_lock lock(mu_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || (!waiting_.empty() && !discarding_ && !gone_); });
      if (stopping_) break;
      chunk.swap(waiting_);
      running_ = chunk.size();
      lock.unlock();
      const bool ok = Write(chunk);
      lock.lock();
      if (!ok && !discarding_ && !stopping_) gone_ = true;
      running_ = 0;
      chunk.clear();
      ended_.notify_all();
    }
    finished_ = true;
    ended_.notify_all();
  }

  bool Write(const std::string& bytes) {
    ResetEvent(event_);
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_;
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped_)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      if (!GetOverlappedResult(handle_, &overlapped_, &written, TRUE)) return false;
    }
    return written == bytes.size();
  }

  // With `lock` held: cancels the running write until it has ended (a write
  // taken but not yet begun is caught by the next round).
  void End_Running(std::unique_lock<std::mutex>& lock, ULONGLONG limit_ms) {
    const ULONGLONG start = GetTickCount64();
    while (running_ > 0 && GetTickCount64() - start <= limit_ms) {
      PurgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR);
      CancelIoEx(handle_, &overlapped_);
      ended_.wait_for(lock, std::chrono::milliseconds(1));
    }
  }

  HANDLE handle_;
  HANDLE event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped_{};  // the running write's; only the thread writes it
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable work_;   // bytes to write, or the end
  std::condition_variable ended_;  // a write has ended, or the thread
  std::string waiting_;            // queued, not yet handed to a write
  std::size_t running_ = 0;        // the bytes of the running write
  bool gone_ = false;              // a write failed: the line is gone
  bool discarding_ = false;
  bool stopping_ = false;
  bool finished_ = false;
};

}  // namespace

struct Win_Comm_Port::Impl {
  explicit Impl(Win_Comm_Port& owner_) : owner(owner_) {}

  bool Open() const { return handle != INVALID_HANDLE_VALUE; }

  // ClearCommError: the error bits become events; the counts are returned.
  // A device that is gone fails the call (Means_Gone).
  COMSTAT Status() {
    COMSTAT stat{};
    DWORD errors = 0;
    if (!ClearCommError(handle, &errors, &stat)) {
      if (Means_Gone(GetLastError())) device_gone = true;
      return COMSTAT{};
    }
    for (int code : Comm_Error_Events(errors)) {
      // TXFULL is ours to report, when Output overfills the queue.
      if (code != comm_event::kTx_Full) events.Push(code);
    }
    return stat;
  }

  // Takes in what has arrived, without waiting. The read is made only for
  // bytes the driver holds: an overlapped read on an empty queue may take a
  // while to come back on some drivers (Wine's).
  void Fill() {
    if (Line_Gone()) return;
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
      if (GetLastError() != ERROR_OPERATION_ABORTED) read_failed = true;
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
    for (int code : Comm_Mask_Events(watch_mask)) events.Push(code);
    Arm_Watch();
  }

  void Check_Soon() {
    const ULONGLONG now = GetTickCount64();
    if (last_check != 0 && now - last_check < kLine_Check_Ms) return;
    owner.Check_Line();
  }

  void Deliver() { events.Deliver(owner.OnComm); }

  // The driver's output count, looked at no more than once a millisecond:
  // the count moves by about a byte a millisecond on the line, and the look
  // is a system call that a caller asking after every byte would pay for
  // every byte.
  DWORD Driver_Queue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - queue_looked >= std::chrono::milliseconds(1)) {
      driver_queue = Status().cbOutQue;
      queue_looked = now;
    }
    return driver_queue;
  }

  bool Line_Gone() const { return read_failed || device_gone || !writer || writer->Line_Gone(); }

  // Ends every operation still running on the handle and closes it.
  void Shut() {
    if (writer) writer->Stop(kCancel_Wait_Ms);
    writer.reset();
    SetCommMask(handle, 0);  // ends a WaitCommEvent
    if (watching) CancelIoEx(handle, &watch_overlapped);
    const ULONGLONG start = GetTickCount64();
    while (watching && !HasOverlappedIoCompleted(&watch_overlapped) && GetTickCount64() - start <= kCancel_Wait_Ms)
      Sleep(1);
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    closed_at = GetTickCount64();
    watching = false;
    input.clear();
    events.Clear();
  }

  Win_Comm_Port& owner;
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE read_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE watch_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED watch_overlapped{};
  DWORD watch_mask = 0;
  bool watching = false;
  Line_Params format;
  std::shared_ptr<Port_Writer> writer;  // while open
  std::chrono::steady_clock::time_point queue_looked{};
  DWORD driver_queue = 0;
  std::string input;
  bool read_failed = false;
  bool device_gone = false;  // a call on the device said it is gone
  ULONGLONG last_check = 0;
  ULONGLONG closed_at = 0;  // when the port was last closed; 0: never
  Line_Event_Queue events;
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

  auto writer = std::make_shared<Port_Writer>(handle);
  try {
    writer->Start();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return refuse(Port_Failure::Other, "no thread for writing");
  }

  Impl& d = *d_;
  d.handle = handle;
  d.format = *format;
  d.read_failed = false;
  d.device_gone = false;
  d.driver_queue = 0;
  d.queue_looked = {};
  d.input.clear();
  d.events.Clear();
  d.last_check = 0;
  d.Status();  // errors left from before this open are not ours
  d.events.Clear();
  d.Start_Watch();
  d.writer = std::move(writer);
  return true;
}

void Win_Comm_Port::Close() {
  Impl& d = *d_;
  if (!d.Open()) return;
  if (!d.Line_Gone()) {
    const ULONGLONG queued = d.writer->Queued() + d.Status().cbOutQue;
    const ULONGLONG budget =
        queued * static_cast<ULONGLONG>(Bits_Per_Char(d.format)) * 1000 /
            static_cast<ULONGLONG>(std::max<long>(d.format.bps, 1)) +
        kDrain_Margin_Ms;
    const ULONGLONG start = GetTickCount64();
    while (!d.Line_Gone() && (d.writer->Queued() > 0 || d.Status().cbOutQue > 0) &&
           GetTickCount64() - start < budget)
      Sleep(2);
    // What the line did not take in time is thrown away.
  }
  // A device that went away may still hold queued bytes: thrown away, so
  // that nothing waits for them.
  if (d.Line_Gone()) PurgeComm(d.handle, PURGE_TXABORT | PURGE_TXCLEAR);
  d.Shut();
}

void Win_Comm_Port::Discard_Output() {
  Impl& d = *d_;
  if (!d.Open()) return;
  d.writer->Discard(kCancel_Wait_Ms);
}

bool Win_Comm_Port::Is_Open() const { return d_->Open(); }

bool Win_Comm_Port::Line_Gone() {
  Impl& d = *d_;
  if (!d.Open()) return false;
  if (!d.Line_Gone()) d.Status();
  return d.Line_Gone();
}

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
  if (!d.Open() || d.Line_Gone()) return false;
  std::size_t before = 0;
  const bool queued = d.writer->Queue(bytes, before);
  if (queued && before + bytes.size() > kBuffer_Size) d.events.Push(comm_event::kTx_Full);
  d.Deliver();
  return queued;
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
  // The driver counts the bytes of the write still running where it can
  // (a serial driver); where it cannot (a pty under Wine) that write and what
  // waits for the next are the queue. A gone device is not asked.
  const std::size_t driver = d.Line_Gone() ? 0 : d.Driver_Queue();
  d.Deliver();
  return static_cast<int>(std::max(d.writer->Queued(), driver));
}

void Win_Comm_Port::Check_Line() {
  Impl& d = *d_;
  d.last_check = GetTickCount64();
  if (!d.Open() || d.Line_Gone()) return;
  d.Status();
  d.Look_At_Watch();
  d.Deliver();
}

}  // namespace korvend
