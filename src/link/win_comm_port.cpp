#include "link/win_comm_port.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "link/line_events.h"
#include "link/port_core.h"
#include "link/setup.h"
#include "link/port_names.h"
#include "link/win_line_settings.h"

namespace korvend {
namespace {

constexpr DWORD kRead_Chunk = 4096;
// Reads made in one go while each ends at once with bytes the driver holds.
constexpr int kReads_At_Once = 16;
constexpr ULONGLONG kCancel_Wait_Ms = 1000;
// The least time between a close and the next open: the line is seen to drop
// (DTR and RTS fall, the other end notices the hang-up) before it is used
// again, as after the IR commander's initialisation.
constexpr ULONGLONG kReopen_Gap_Ms = 100;
constexpr DWORD kWatch_Mask = EV_BREAK | EV_ERR | EV_CTS | EV_DSR | EV_RLSD | EV_RING;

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

// A line's settings and time-outs as they were before an open, to be put
// back at its close.
struct Saved_Line {
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
  bool have_timeouts = false;
  bool changed = false;  // ours went to the device (or were tried): these go back

  void Keep(HANDLE handle, const DCB& current) {
    dcb = current;
    have_timeouts = GetCommTimeouts(handle, &timeouts) != 0;
  }

  void Restore(HANDLE handle) {
    if (!changed) return;
    if (have_timeouts) SetCommTimeouts(handle, &timeouts);
    SetCommState(handle, &dcb);
  }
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

  // Takes in what has arrived, without waiting: the byte of the pending read
  // once it has ended, then what the driver holds. A read of one byte is
  // left pending for the next; its event wakes Wait_For_Input. (One byte:
  // some drivers, Wine's, end a read that waits only when its buffer is
  // full, whatever the time-outs say.)
  void Fill() {
    if (Line_Gone()) return;
    if (reading) {
      if (!HasOverlappedIoCompleted(&read_overlapped)) return;
      Take_Read();
    }
    for (int i = 0; i < kReads_At_Once && !read_failed; ++i) {
      const DWORD held = Status().cbInQue;
      if (!Read(held > 0 ? std::min(held, kRead_Chunk) : 1)) return;
    }
  }

  // Reads `count` bytes; true when the read ended at once (its bytes taken
  // in), false when it is pending or failed.
  bool Read(DWORD count) {
    ResetEvent(read_event);
    read_overlapped = OVERLAPPED{};
    read_overlapped.hEvent = read_event;
    DWORD got = 0;
    if (ReadFile(handle, read_buffer, count, &got, &read_overlapped)) {
      input.append(read_buffer, got);
      return true;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
      reading = true;
    } else {
      read_failed = true;
    }
    return false;
  }

  // The pending read has ended: its bytes join the input.
  void Take_Read() {
    reading = false;
    DWORD got = 0;
    if (!GetOverlappedResult(handle, &read_overlapped, &got, FALSE)) {
      const DWORD error = GetLastError();
      // A read that waited for nothing ends empty, on some drivers as a time-out.
      if (error != ERROR_OPERATION_ABORTED && error != ERROR_TIMEOUT && error != ERROR_SEM_TIMEOUT)
        read_failed = true;
      return;
    }
    input.append(read_buffer, got);
  }

  // Ends the pending read (its bytes are dropped), waiting for it at most
  // `limit_ms`.
  void Cancel_Read(ULONGLONG limit_ms) {
    if (!reading) return;
    CancelIoEx(handle, &read_overlapped);
    const ULONGLONG start = GetTickCount64();
    while (!HasOverlappedIoCompleted(&read_overlapped) && GetTickCount64() - start <= limit_ms) Sleep(1);
    reading = false;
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
    if (last_check != 0 && now - last_check < static_cast<ULONGLONG>(kLine_Check_Ms)) return;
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

  // An Open right after a Close waits until kReopen_Gap_Ms have passed since.
  void Keep_Reopen_Gap() const {
    if (closed_at == 0) return;
    const ULONGLONG since = GetTickCount64() - closed_at;
    if (since < kReopen_Gap_Ms) Sleep(static_cast<DWORD>(kReopen_Gap_Ms - since));
  }

  // Takes over `device`, set up by Open for `line_format`, with the line as
  // it was before (`before`) and its writer, and starts reading and watching.
  void Adopt(HANDLE device, const Saved_Line& before, const Line_Params& line_format,
             std::shared_ptr<Port_Writer> device_writer) {
    handle = device;
    saved = before;
    format = line_format;
    read_failed = false;
    device_gone = false;
    driver_queue = 0;
    queue_looked = {};
    input.clear();
    events.Clear();
    last_check = 0;
    reading = false;
    Status();  // errors left from before this open are not ours
    events.Clear();
    Start_Watch();
    writer = std::move(device_writer);
    Open_On_Thread<Impl>::Add(this);
    Fill();  // the first read waits for the first byte
  }

  // Ends every operation still running on the handle and closes it.
  void Shut() {
    Open_On_Thread<Impl>::Remove(this);
    if (writer) writer->Stop(kCancel_Wait_Ms);
    writer.reset();
    Cancel_Read(kCancel_Wait_Ms);
    saved.Restore(handle);
    saved = Saved_Line{};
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
  OVERLAPPED read_overlapped{};
  char read_buffer[kRead_Chunk];
  bool reading = false;  // a read is pending
  HANDLE watch_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED watch_overlapped{};
  DWORD watch_mask = 0;
  bool watching = false;
  Line_Params format;
  Saved_Line saved;                     // the line before this open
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

Win_Comm_Port::Win_Comm_Port(std::string settings_dir)
    : d_(std::make_unique<Impl>(*this)), settings_dir_(std::move(settings_dir)) {}

Win_Comm_Port::~Win_Comm_Port() {
  Close();
  CloseHandle(d_->read_event);
  CloseHandle(d_->watch_event);
}

std::wstring Win_Comm_Port::Device_Name(int port_number, const std::string& settings_dir) {
  const std::string name = Com_Device_Name(settings_dir, port_number);
  return std::wstring(name.begin(), name.end());  // "\\.\COMn": ASCII
}

bool Win_Comm_Port::Open_Device(const Line_Params& format, Port_Error& error) {
  d_->Keep_Reopen_Gap();
  const std::wstring device =
      Device.empty() ? Device_Name(CommPort, settings_dir_) : std::wstring(Device.begin(), Device.end());  // ASCII
  error.device.assign(device.begin(), device.end());  // ASCII
  const auto fail = [&](Port_Fault fault, DWORD code) {
    error.fault = fault;
    error.system_code = static_cast<int>(code);
    return false;
  };
  // No such port, held by another program, access denied: the device
  // cannot be used, whatever the system's exact reason.
  HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const bool held = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
    return fail(held ? Port_Fault::Busy : Port_Fault::Not_Found, code);
  }
  // The line as it was before this open, put back when it closes, and when
  // this open fails after changing it.
  Saved_Line saved;
  const auto refuse = [&](Port_Fault fault) {
    const DWORD code = GetLastError();
    saved.Restore(handle);
    CloseHandle(handle);
    return fail(fault, code);
  };

  // A size hint; some drivers ignore it.
  SetupComm(handle, kPort_Queue_Bytes, kPort_Queue_Bytes);
  DCB current{};
  current.DCBlength = sizeof current;
  if (!GetCommState(handle, &current)) return refuse(Port_Fault::Not_Serial);
  saved.Keep(handle, current);
  DCB dcb = Dcb_For(format, Handshaking, current);
  saved.changed = true;  // a refused SetCommState may have changed some of it
  if (!SetCommState(handle, &dcb)) return refuse(Port_Fault::Line_Settings);
  COMMTIMEOUTS timeouts = Port_Timeouts();
  if (!SetCommTimeouts(handle, &timeouts)) return refuse(Port_Fault::Time_Outs);

  auto writer = std::make_shared<Port_Writer>(handle);
  try {
    writer->Start();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return refuse(Port_Fault::No_Thread);
  }
  d_->Adopt(handle, saved, format, std::move(writer));
  return true;
}

void Win_Comm_Port::Close() {
  Impl& d = *d_;
  if (!d.Open()) return;
  if (!d.Line_Gone()) {
    const ULONGLONG queued = d.writer->Queued() + d.Status().cbOutQue;
    const ULONGLONG budget = Drain_Wait_Ms(queued, d.format);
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
  std::string bytes = Take_Input(d.input, InputLen);
  d.Deliver();
  return bytes;
}

bool Win_Comm_Port::Output(std::string_view bytes) {
  Impl& d = *d_;
  if (!d.Open() || d.Line_Gone()) return false;
  std::size_t before = 0;
  const bool queued = d.writer->Queue(bytes, before);
  if (queued && Overfills(before, bytes.size())) d.events.Push(comm_event::kTx_Full);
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

bool Win_Comm_Port::Wait_For_Input(int max_ms, bool messages) {
  const DWORD limit = static_cast<DWORD>(std::max(max_ms, 0));
  std::vector<Impl*> waiting;
  std::vector<HANDLE> events;
  for (Impl* port : Open_On_Thread<Impl>::List()) {
    // A line that is gone has nothing more to wake anyone with.
    if (port->reading && !port->Line_Gone() && events.size() + 1 < MAXIMUM_WAIT_OBJECTS) {
      waiting.push_back(port);
      events.push_back(port->read_event);
    }
  }
  const DWORD count = static_cast<DWORD>(events.size());
  DWORD woken = WAIT_TIMEOUT;
  if (messages) {
    woken = MsgWaitForMultipleObjectsEx(count, events.data(), limit, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  } else if (count > 0) {
    woken = WaitForMultipleObjects(count, events.data(), FALSE, limit);
  } else {
    Sleep(limit);
  }
  // The bytes are taken in and the next read made, so that the event is
  // quiet again for the next wait, whether the caller reads them or not.
  if (woken < WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + count) return false;
  waiting[woken - WAIT_OBJECT_0]->Fill();
  return true;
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
