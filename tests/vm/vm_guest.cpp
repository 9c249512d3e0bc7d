// The guest side of the VM cases (vm_test.cpp): runs inside the small QEMU
// guest, where /dev/ttyS1 is the kernel's 8250 driver on an emulated 16550
// and /dev/ttyUSB0 the ftdi_sio driver on QEMU's emulated FTDI adapter.
// It sends with the link's own code, as the program does: Send_File over
// Posix_Comm_Port (termios), the work file made as vm_content.h says.
//
// The host drives it over the console, one case a line:
//
//   run dev=/dev/ttyS1 method=opt|cable size=N [speed=K] [ir=1] [trig=N]
//       [cancel_held_ms=MS] [cancel_after_ms=MS] [watch_outq=1]
//
// and it answers with lines that begin "@@ " (everything else on the
// console is the kernel's or the shell's):
//
//   @@ ready                   waiting for the next case
//   @@ start                   Send_File begins (the host notes the time)
//   @@ line <termios>          the settings of the open device, each time they change
//   @@ held MS QUEUED          output first seen standing still with bytes queued
//   @@ event MS CODE           the port raised a line event (OnComm), CODE as
//                              comm.h numbers it; the program's handler
//                              (On_Line_Event) then ran, as in the program
//   @@ cancel MS WRITTEN QUEUED  the cancel asked for (bytes handed to the port, queued)
//   @@ gone MS QUEUED          the device node went away (a USB unplug)
//   @@ msg MS HEX              a message shown, its CP932 bytes in hex
//   @@ end ok=0|1 ...          Send_File returned; figures as key=value
//
// MS are milliseconds since the start of Send_File on the guest's clock.
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "base/host.h"
#include "link/line_events.h"
#include "link/qt_link_host.h"
#include "link/protocol.h"
#include "link/posix_comm_port.h"
#include "settings/settings.h"
#include "vm/vm_content.h"

namespace {

using namespace korvend;

std::int64_t Now_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double Thread_Cpu_Ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Say(const std::string& line) {
  std::fputs(("@@ " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The device's settings as the driver holds them, read through a second
// descriptor while the port is open.
std::string Device_Line(const std::string& dev) {
  const int fd = ::open(dev.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "unreadable";
  termios t{};
  const bool got = ::tcgetattr(fd, &t) == 0;
  ::close(fd);
  if (!got) return "unreadable";
  long bps = 0;
  const struct {
    speed_t code;
    long bps;
  } speeds[] = {{B300, 300},   {B600, 600},   {B1200, 1200},   {B2400, 2400},
                {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400}};
  for (const auto& s : speeds) {
    if (cfgetospeed(&t) == s.code) bps = s.bps;
  }
  int cs = 8;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      cs = 5;
      break;
    case CS6:
      cs = 6;
      break;
    case CS7:
      cs = 7;
      break;
    default:
      break;
  }
  char text[200];
  std::snprintf(
      text, sizeof text,
      "bps=%ld cs=%d parenb=%d parodd=%d cstopb=%d crtscts=%d ixon=%d ixoff=%d ixany=%d vstart=%02X "
      "vstop=%02X",
      bps, cs, (t.c_cflag & PARENB) != 0, (t.c_cflag & PARODD) != 0, (t.c_cflag & CSTOPB) != 0,
      (t.c_cflag & CRTSCTS) != 0, (t.c_iflag & IXON) != 0, (t.c_iflag & IXOFF) != 0, (t.c_iflag & IXANY) != 0,
      t.c_cc[VSTART], t.c_cc[VSTOP]);
  return text;
}

// The bytes the driver of `dev` still holds for sending (TIOCOUTQ), read
// through a second descriptor while the port is open; -1 when unreadable.
// The port's descriptor stays the last one, so this close never waits.
int Device_Outq(const std::string& dev) {
  const int fd = ::open(dev.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  int queued = -1;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0) queued = -1;
  ::close(fd);
  return queued;
}

class Guest_Host final : public test::Qt_Link_Host {
 public:
  explicit Guest_Host(std::int64_t start_ms) : start_ms_(start_ms) {}
  void Show_Message(const std::string& text) override {
    Port_Link_Host::Show_Message(text);
    if (first_message_ms < 0) first_message_ms = Now_Ms() - start_ms_;
    Say("msg " + std::to_string(Now_Ms() - start_ms_) + " " + Hex(text));
  }
  void Set_Gauge(int percent) override {
    Port_Link_Host::Set_Gauge(percent);
    last_gauge_ms = Now_Ms() - start_ms_;
  }

  std::int64_t first_message_ms = -1;
  std::int64_t last_gauge_ms = 0;

 private:
  std::int64_t start_ms_;
};

// The port as Send_File uses it, counting the bytes handed to it.
class Counting_Port final : public Comm_Port {
 public:
  explicit Counting_Port(Posix_Comm_Port& port) : port_(port) {}
  bool Open(Port_Failure* why, std::string* detail) override {
    port_.CommPort = CommPort;
    port_.Line_Format = Line_Format;
    port_.Handshaking = Handshaking;
    port_.InputLen = InputLen;
    port_.OnComm = OnComm;
    return port_.Open(why, detail);
  }
  void Close() override {
    const std::int64_t t0 = Now_Ms();
    port_.Close();
    longest_close_ms = std::max(longest_close_ms, Now_Ms() - t0);
  }
  void Discard_Output() override { port_.Discard_Output(); }
  bool Is_Open() const override { return port_.Is_Open(); }
  std::string Input() override { return port_.Input(); }
  bool Output(std::string_view bytes) override {
    const bool ok = port_.Output(bytes);
    if (ok) output_bytes += static_cast<long>(bytes.size());
    return ok;
  }
  int InBufferCount() override { return port_.InBufferCount(); }
  int OutBufferCount() override { return port_.OutBufferCount(); }
  bool Line_Gone() override { return port_.Line_Gone(); }

  long output_bytes = 0;
  std::int64_t longest_close_ms = 0;  // the longest Close

 private:
  Posix_Comm_Port& port_;
};

// Watches the device node from a thread of its own: when it goes away (a USB
// unplug), notes the time and the CPU the sending thread had used so far.
// With `watch_outq` it also reads the driver's queue (TIOCOUTQ) at every
// look.
class Gone_Watch {
 public:
  Gone_Watch(std::string dev, std::int64_t start_ms, bool watch_outq)
      : dev_(std::move(dev)), start_ms_(start_ms) {
    pthread_getcpuclockid(pthread_self(), &main_clock_);
    thread_ = std::thread([this, watch_outq] {
      while (!stop_) {
        if (::access(dev_.c_str(), F_OK) != 0) {
          cpu_at_gone_ms = Thread_Cpu_Ms(main_clock_);
          gone_ms = Now_Ms() - start_ms_;
          return;
        }
        if (watch_outq) {
          const int queued = Device_Outq(dev_);
          if (queued >= 0) last_outq = queued;
          max_outq = std::max(max_outq.load(), queued);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~Gone_Watch() {
    stop_ = true;
    thread_.join();
  }
  std::atomic<std::int64_t> gone_ms{-1};
  std::atomic<double> cpu_at_gone_ms{0};
  std::atomic<int> last_outq{-1};  // the driver's queue at the last look before the node went
  std::atomic<int> max_outq{-1};

 private:
  std::string dev_;
  std::int64_t start_ms_;
  clockid_t main_clock_{};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::map<std::string, std::string> Parse(const std::string& line) {
  std::map<std::string, std::string> keys;
  std::istringstream in(line);
  std::string word;
  while (in >> word) {
    const auto eq = word.find('=');
    if (eq != std::string::npos) keys[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return keys;
}

// Waits, at most 15 s, until `dev` opens (a USB adapter plugged in just now
// takes a moment to get its driver).
bool Wait_For_Device(const std::string& dev) {
  for (int i = 0; i < 1500; ++i) {
    const int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void Run_Case(const std::map<std::string, std::string>& keys) {
  const auto get = [&](const char* key, const char* fallback) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::string(fallback) : it->second;
  };
  const std::string dev = get("dev", "/dev/ttyS1");
  const bool optical = get("method", "opt") == "opt";
  const std::size_t size = std::stoul(get("size", "1000"));
  const long cancel_held_ms = std::stol(get("cancel_held_ms", "-1"));
  const long cancel_after_ms = std::stol(get("cancel_after_ms", "-1"));

  const std::filesystem::path dir = "/tmp/case";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(dev, dir / "com1");
  const std::string work = (dir / "KORVEND.DOW").string();
  const std::string content = test::Vm_Content(optical, size);
  std::ofstream(work, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!Wait_For_Device(dev)) {
    Say("end ok=0 error=no-device");
    return;
  }

  // trig=N: the UART's receive trigger for this case (the 8250 driver's
  // rx_trig_bytes; root only), put back after it.
  const std::string trigger_file =
      "/sys/class/tty/" + std::filesystem::path(dev).filename().string() + "/rx_trig_bytes";
  std::string trigger_was;
  if (keys.count("trig")) {
    std::ifstream(trigger_file) >> trigger_was;
    std::ofstream(trigger_file) << get("trig", "8");
    std::string now;
    std::ifstream(trigger_file) >> now;
    Say("receive trigger " + now + " (was " + trigger_was + ")");
  }
  struct Trigger_Back {
    const std::string& file;
    const std::string& was;
    ~Trigger_Back() {
      if (!was.empty()) std::ofstream(file) << was;
    }
  } trigger_back{trigger_file, trigger_was};

  Posix_Comm_Port qt_port(dir.string());
  Counting_Port port(qt_port);
  System_Clock clock;
  Reply_Timers timers;
  bool abort_requested = false;
  // `speed` is a position in the speed list; the optical adapter has its own.
  Send_Plan plan;
  plan.port.number = 1;
  plan.method = optical ? Send_Method::Optical : Send_Method::Cable;
  plan.line_bps = optical ? kOptical_Bps : Speed_Bps(std::stoi(get("speed", "5")));
  plan.ir_start = get("ir", "0") == "1";
  plan.work_file = work;

  Say("start");
  const std::int64_t start = Now_Ms();
  const double cpu0 = Thread_Cpu_Ms(CLOCK_THREAD_CPUTIME_ID);
  Guest_Host host(start);
  // The program's line-event handler, as Program installs it, told to the host.
  int events = 0;
  port.OnComm = [&](int code) {
    ++events;
    Say("event " + std::to_string(Now_Ms() - start) + " " + std::to_string(code));
    On_Line_Event(code, host);
  };
  Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};
  std::unique_ptr<Gone_Watch> gone;
  if (dev.find("ttyUSB") != std::string::npos)
    gone = std::make_unique<Gone_Watch>(dev, start, get("watch_outq", "0") == "1");

  bool was_open = false;
  std::int64_t line_read_at = 0;
  std::string last_line;
  int last_queued = -1;
  std::int64_t still_since = -1;  // the queue has stood still with bytes in it since
  std::int64_t longest_hold = 0;
  double cpu_at_held = -1;
  std::int64_t held_at = -1;
  double cpu_held_ms = -1;
  std::int64_t held_wall_ms = -1;
  int max_queued = 0;
  std::int64_t cancel_at = -1;
  long written_at_cancel = -1;
  std::int64_t outq_read_at = -1;
  int outq = -1;  // the driver's queue at the last look
  int max_outq = -1;
  host.on_events = [&] {
    const std::int64_t now = Now_Ms() - start;
    const bool open = port.Is_Open();
    // At the opening, and every 100 ms while open (a close and reopen within
    // one pass, as before the optical line, shows as changed settings).
    if (open && (!was_open || now - line_read_at >= 100)) {
      line_read_at = now;
      const std::string line = Device_Line(dev);
      if (line != last_line) Say("line " + line);
      last_line = line;
    }
    was_open = open;
    if (!open || (gone && gone->gone_ms >= 0)) return;
    if (outq_read_at < 0 || now - outq_read_at >= 20) {
      outq_read_at = now;
      outq = Device_Outq(dev);
      max_outq = std::max(max_outq, outq);
    }
    const int queued = port.OutBufferCount();
    max_queued = std::max(max_queued, queued);
    if (queued > 0 && queued == last_queued) {
      if (still_since < 0) still_since = now;
      longest_hold = std::max(longest_hold, now - still_since);
    } else {
      still_since = -1;
    }
    last_queued = queued;
    if (held_at < 0 && still_since >= 0 && now - still_since >= 200 && queued >= kStream_Hold_Bytes) {
      held_at = now;
      cpu_at_held = Thread_Cpu_Ms(CLOCK_THREAD_CPUTIME_ID);
      Say("held " + std::to_string(now) + " " + std::to_string(queued));
    }
    const bool cancel_now = (cancel_held_ms >= 0 && held_at >= 0 && now - held_at >= cancel_held_ms) ||
                            (cancel_after_ms >= 0 && now >= cancel_after_ms);
    if (cancel_now && cancel_at < 0) {
      cancel_at = now;
      if (held_at >= 0) {
        cpu_held_ms = Thread_Cpu_Ms(CLOCK_THREAD_CPUTIME_ID) - cpu_at_held;
        held_wall_ms = now - held_at;
      }
      written_at_cancel = port.output_bytes;
      Say("cancel " + std::to_string(now) + " " + std::to_string(port.output_bytes) + " " +
          std::to_string(queued));
      abort_requested = true;
    }
  };

  const bool ok = Send_File(ctx);
  const std::int64_t wall = Now_Ms() - start;
  const double cpu = Thread_Cpu_Ms(CLOCK_THREAD_CPUTIME_ID) - cpu0;
  std::int64_t gone_ms = -1;
  double cpu_after_gone = -1;
  if (gone) {
    // A write can fail before the node goes: wait a little for it.
    for (int i = 0; i < 500 && gone->gone_ms < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    gone_ms = gone->gone_ms;
    if (gone->last_outq >= 0) outq = gone->last_outq;
    max_outq = std::max(max_outq, gone->max_outq.load());
    if (gone_ms >= 0) {
      cpu_after_gone = gone_ms <= wall ? cpu - (gone->cpu_at_gone_ms - cpu0) : 0;
      Say("gone " + std::to_string(gone_ms) + " " + std::to_string(last_queued));
    }
    gone.reset();
  }
  char text[700];
  std::snprintf(text, sizeof text,
                "end ok=%d ms=%lld cpu_ms=%.0f pause_at_ms=%lld max_queued=%d longest_hold_ms=%lld "
                "held_wall_ms=%lld cpu_held_ms=%.0f cancel_ms=%lld first_msg_ms=%lld gone_ms=%lld "
                "cpu_after_gone_ms=%.0f queued_at_gone=%d outq_at_gone=%d max_outq=%d close_ms=%lld events=%d "
                "written=%ld written_at_cancel=%ld open_after=%d",
                ok, static_cast<long long>(wall), cpu, static_cast<long long>(host.last_gauge_ms), max_queued,
                static_cast<long long>(longest_hold), static_cast<long long>(held_wall_ms), cpu_held_ms,
                static_cast<long long>(cancel_at), static_cast<long long>(host.first_message_ms),
                static_cast<long long>(gone_ms), cpu_after_gone, last_queued, gone_ms >= 0 ? outq : -1, max_outq,
                static_cast<long long>(port.longest_close_ms), events, port.output_bytes,
                written_at_cancel, port.Is_Open());
  Say(text);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The console: no echo of what the host types, one case a line.
  termios t{};
  if (::tcgetattr(0, &t) == 0) {
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    t.c_lflag |= ICANON;
    ::tcsetattr(0, TCSANOW, &t);
  }
  std::string line;
  Say("ready");
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("run ", 0) == 0) {
      Run_Case(Parse(line));
      Say("ready");
    } else if (line == "quit") {
      break;
    }
  }
  return 0;
}
