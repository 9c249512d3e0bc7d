// The link on real serial drivers: the guest (vm_guest.cpp) sends with the
// link's own code over the kernel's 8250 driver on QEMU's 16550 (/dev/ttyS1)
// and over ftdi_sio on QEMU's FTDI adapter (/dev/ttyUSB0); the simulated
// Zaurus runs here, on the host side of each device.
//
// One boot for all cases, run one after the other; the console (the guest's
// ttyS0) is the control line. Per case the host starts a simulator and hands
// its pty to QEMU as the device's other end (`-chardev serial` opened on the
// pty, so the guest's speed and parity reach the simulator's line check):
// the 16550's chardev is switched to it (`chardev-change`); the USB adapter,
// whose chardev cannot be switched, is plugged in for the case (`chardev-add`,
// `device_add`). Then it sends the case to the guest, and at the guest's end
// lets go of the pty (null chardev, or `device_del` and `chardev-remove`),
// which the simulator sees as the sender's close. One boot in all keeps
// the cases from competing for the machine and costs one 6-second boot; the
// cases' time bounds are then the line's and not the machine's load.
//
// The boot needs the image that scripts/vm-image.sh makes (make test-vm);
// without it, or without qemu-system-x86_64, every case skips.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/host.h"
#include "link/messages.h"
#include "link/port_link_host.h"
#include "link/protocol.h"
#include "link/posix_comm_port.h"
#include "link/qt_idle.h"
#include "link/sim_process.h"
#include "settings/settings.h"
#include "support/sjis.h"
#include "support/temp_dir.h"
#include "vm/vm_content.h"

extern char** environ;

namespace korvend::test {
namespace {

std::int64_t Host_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Sleep_Ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string Image_Dir() {
  const char* dir = std::getenv("KORVEND_VM_IMAGE");
  return dir && *dir ? dir : KORVEND_VM_IMAGE;
}

// A line the guest said ("@@ ..." without the mark), with the host's time.
struct Said {
  std::int64_t host_ms;
  std::string text;
};

// The guest machine: QEMU, its console and its monitor.
class Guest {
 public:
  ~Guest() { Stop(); }

  // Boots and waits for the guest's first "ready"; false with `why`, and
  // `cannot_run` when the image or QEMU is missing here (rather than a guest
  // that did not come up).
  bool Boot(std::string& why, bool& cannot_run) {
    cannot_run = true;
    const std::string dir = Image_Dir();
    if (!std::filesystem::exists(dir + "/vmlinux") || !std::filesystem::exists(dir + "/initramfs.gz")) {
      why = "no guest image in " + dir + " (make test-vm makes it)";
      return false;
    }
    // A QEMU that has ended must not take this process with it.
    ::signal(SIGPIPE, SIG_IGN);
    monitor_path_ = (scratch_.Path() / "monitor.sock").string();
    std::vector<std::string> args = {"qemu-system-x86_64",
                                     "-accel",
                                     "tcg",
                                     "-smp",
                                     "2",
                                     "-m",
                                     "512",
                                     "-nographic",
                                     "-no-reboot",
                                     "-nic",
                                     "none",
                                     "-kernel",
                                     dir + "/vmlinux",
                                     "-initrd",
                                     dir + "/initramfs.gz",
                                     "-append",
                                     "console=ttyS0 quiet loglevel=0 panic=-1",
                                     "-serial",
                                     "stdio",
                                     "-monitor",
                                     "unix:" + monitor_path_ + ",server,nowait",
                                     "-chardev",
                                     "null,id=s1",
                                     "-device",
                                     "isa-serial,chardev=s1",
                                     "-device",
                                     "qemu-xhci,id=xhci"};
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) {
      why = "pipe";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_guest_ = in_pipe[1];
    from_guest_ = out_pipe[0];
    ::fcntl(from_guest_, F_SETFL, ::fcntl(from_guest_, F_GETFL) | O_NONBLOCK);
    if (spawned != 0) {
      pid_ = -1;
      why = "qemu-system-x86_64 does not start (package qemu-system-x86)";
      return false;
    }
    cannot_run = false;
    const std::int64_t t0 = Host_Ms();
    if (!Wait_For("ready", 180000)) {
      why = "the guest did not come up; console:\n" + Console_Tail();
      return false;
    }
    boot_ms = Host_Ms() - t0;
    for (int i = 0; i < 100 && monitor_ < 0; ++i) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", monitor_path_.c_str());
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        monitor_ = fd;
      } else {
        ::close(fd);
        Sleep_Ms(50);
      }
    }
    if (monitor_ < 0) {
      why = "no QEMU monitor";
      return false;
    }
    Monitor_Reply();
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      Send("quit");
      for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        Sleep_Ms(20);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
    for (int* fd : {&to_guest_, &from_guest_, &monitor_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    gone_ = true;
  }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (to_guest_ >= 0) (void)!::write(to_guest_, text.data(), text.size());
  }

  // Reads the console for at most `ms`; what the guest said is queued.
  void Pump(int ms) {
    pollfd fd{from_guest_, POLLIN, 0};
    if (::poll(&fd, 1, ms) <= 0) return;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(from_guest_, buffer, sizeof buffer)) > 0) {
      console_.append(buffer, static_cast<std::size_t>(n));
      tail_.append(buffer, static_cast<std::size_t>(n));
      if (tail_.size() > 8000) tail_.erase(0, tail_.size() - 6000);
    }
    if (n == 0) gone_ = true;  // QEMU has ended
    for (std::size_t nl; (nl = console_.find('\n')) != std::string::npos;) {
      std::string line = console_.substr(0, nl);
      console_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto mark = line.find("@@ ");
      if (mark != std::string::npos) said_.push_back({Host_Ms(), line.substr(mark + 3)});
    }
  }

  // The next thing the guest said, waiting at most `ms`.
  std::optional<Said> Next(int ms) {
    const std::int64_t until = Host_Ms() + ms;
    while (said_.empty() && !gone_ && Host_Ms() < until) Pump(20);
    if (said_.empty()) return std::nullopt;
    Said s = said_.front();
    said_.pop_front();
    return s;
  }

  bool Wait_For(const std::string& what, int ms) {
    const std::int64_t until = Host_Ms() + ms;
    while (Host_Ms() < until) {
      const auto s = Next(static_cast<int>(std::max<std::int64_t>(until - Host_Ms(), 0)));
      if (s && s->text == what) return true;
      if (!s && gone_) return false;
    }
    return false;
  }

  // A monitor command; its reply (with the monitor's echo).
  std::string Monitor(const std::string& command) {
    const std::string text = command + "\n";
    (void)!::write(monitor_, text.data(), text.size());
    return Monitor_Reply();
  }

  std::string Console_Tail() const { return tail_; }

  std::int64_t boot_ms = 0;

 private:
  std::string Monitor_Reply() {
    std::string reply;
    const std::int64_t until = Host_Ms() + 10000;
    while (Host_Ms() < until && reply.find("(qemu) ") == std::string::npos) {
      pollfd fd{monitor_, POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(monitor_, buffer, sizeof buffer);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
    }
    return reply;
  }

  Temp_Dir scratch_{"korvend-vm"};
  std::string monitor_path_;
  pid_t pid_ = -1;
  int to_guest_ = -1;
  int from_guest_ = -1;
  int monitor_ = -1;
  std::string console_;
  std::string tail_;
  std::deque<Said> said_;
  bool gone_ = false;
};

enum class Device { Uart, Usb };

const char* Dev_Path(Device d) { return d == Device::Uart ? "/dev/ttyS1" : "/dev/ttyUSB0"; }
const char* Dev_Name(Device d) { return d == Device::Uart ? "16550" : "FTDI"; }

// What one case gave.
struct Outcome {
  bool ran = false;
  std::string failure;                        // why the case itself could not run
  std::map<std::string, long long> end;       // the guest's end figures
  std::vector<std::string> lines;             // the device settings the guest read
  std::vector<std::string> messages;          // CP932
  std::int64_t host_start = 0, host_end = 0;  // when the guest said start and end
  std::int64_t unplug_host = -1;              // when device_del was sent
  std::int64_t first_message_host = -1;       // when the guest said its first message
  int sim_status = -1;
  std::string received;
  std::string sim_log;
  long long End(const std::string& key) const {
    const auto it = end.find(key);
    return it == end.end() ? -999999 : it->second;
  }
  bool Log_Has(const std::string& text) const { return sim_log.find(text) != std::string::npos; }
};

std::unique_ptr<Guest> guest_machine;
std::string skip_reason;  // the guest cannot run here
std::string failure;      // it did not come up, or a case left it stuck
int usb_plugs = 0;

class Vm_Rig : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (guest_machine || !skip_reason.empty() || !failure.empty()) return;
    auto g = std::make_unique<Guest>();
    std::string why;
    bool cannot_run = false;
    if (g->Boot(why, cannot_run)) {
      std::printf("[ guest up after %lld ms ]\n", static_cast<long long>(g->boot_ms));
      guest_machine = std::move(g);
    } else {
      (cannot_run ? skip_reason : failure) = why;
    }
  }

  void SetUp() override {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(guest_machine);
  }

  // Runs one case: the simulator with `sim_options`, the guest with
  // `guest_args`. `unplug_on`: device_del once the simulator's log holds
  // this text (and `unplug_delay_ms` more have passed).
  Outcome Run(Device device, const std::string& guest_args, std::vector<std::string> sim_options,
              const std::string& unplug_on = "", int unplug_delay_ms = 0) {
    Outcome out;
    Guest& g = *guest_machine;
    Temp_Dir dir("korvend-vm-case");
    sim_options.push_back("--qemu-line");
    Sim_Process sim(dir, sim_options);
    if (!sim.Ready()) {
      out.failure = "the simulator did not start: " + sim.Log();
      return out;
    }
    std::error_code ec;
    const std::string pty = std::filesystem::read_symlink(dir.Path() / "com1", ec).string();
    const std::string chardev = "u" + std::to_string(++usb_plugs);
    const std::string usb_id = "usb" + std::to_string(usb_plugs);
    std::string reply;
    if (device == Device::Uart) {
      reply = g.Monitor("chardev-change s1 serial,path=" + pty);
    } else {
      reply = g.Monitor("chardev-add serial,id=" + chardev + ",path=" + pty);
      if (reply.find("Error") == std::string::npos)
        reply +=
            g.Monitor("device_add usb-serial,id=" + usb_id + ",chardev=" + chardev + ",always-plugged=on");
    }
    if (reply.find("Error") != std::string::npos) {
      out.failure = "monitor: " + reply;
      return out;
    }
    g.Send(std::string("run dev=") + Dev_Path(device) + " " + guest_args);
    const std::int64_t give_up = Host_Ms() + 120000;
    bool ended = false;
    while (!ended && Host_Ms() < give_up) {
      if (!unplug_on.empty() && out.unplug_host < 0 && sim.Log().find(unplug_on) != std::string::npos) {
        Sleep_Ms(unplug_delay_ms);
        out.unplug_host = Host_Ms();
        g.Monitor("device_del " + usb_id);
      }
      const auto s = g.Next(unplug_on.empty() || out.unplug_host >= 0 ? 500 : 10);
      if (!s) continue;
      std::istringstream words(s->text);
      std::string kind;
      words >> kind;
      if (kind == "start") {
        out.host_start = s->host_ms;
      } else if (kind == "line") {
        out.lines.push_back(s->text.substr(5));
      } else if (kind == "msg") {
        std::string ms, hex;
        words >> ms >> hex;
        out.messages.push_back(Unhex(hex));
        if (out.first_message_host < 0) out.first_message_host = s->host_ms;
      } else if (kind == "end") {
        out.host_end = s->host_ms;
        std::string kv;
        while (words >> kv) {
          const auto eq = kv.find('=');
          if (eq != std::string::npos) out.end[kv.substr(0, eq)] = std::atoll(kv.c_str() + eq + 1);
        }
        ended = true;
      }
    }
    if (!ended) {
      // The cases after this one could not run on that guest: they fail at once.
      out.failure = "the guest did not end the case; console:\n" + g.Console_Tail();
      failure = "an earlier case left the guest stuck";
      g.Stop();
      return out;
    }
    // Let go of the pty: the simulator sees the sender's close.
    if (device == Device::Uart) {
      g.Monitor("chardev-change s1 null");
    } else {
      if (out.unplug_host < 0) g.Monitor("device_del " + usb_id);
      for (int i = 0; i < 50 && g.Monitor("chardev-remove " + chardev).find("Error") != std::string::npos;
           ++i)
        Sleep_Ms(100);
    }
    if (!g.Wait_For("ready", 20000)) {
      out.failure = "the guest did not come back; console:\n" + g.Console_Tail();
      failure = "an earlier case left the guest stuck";
    }
    out.sim_status = sim.Wait_Exit(15000);
    out.sim_log = sim.Log();
    out.received = sim.Received();
    out.ran = ended;
    if (const char* v = std::getenv("KORVEND_VM_VERBOSE"); v && *v == '1') {
      std::printf("--- simulator:\n%s--- guest:", out.sim_log.c_str());
      for (const auto& l : out.lines) std::printf(" [%s]", l.c_str());
      for (const auto& [k, v2] : out.end) std::printf(" %s=%lld", k.c_str(), v2);
      std::printf("\n");
    }
    return out;
  }
};

class Vm_Link : public Vm_Rig, public ::testing::WithParamInterface<Device> {};
class Vm_Unplug : public Vm_Rig {
 protected:
  // The adapter pulled out: the lost line's message, once, within 0.5 s; the
  // transfer over within 1.5 s (no closing wait for what the driver still
  // held), no busy loop meanwhile, the port closed.
  static void Expect_A_Quick_Quiet_End(const Outcome& out) {
    EXPECT_EQ(out.End("ok"), 0) << out.sim_log;
    ASSERT_GE(out.unplug_host, 0) << "never unplugged";
    const long long to_message = out.first_message_host < 0 ? -1 : out.first_message_host - out.unplug_host;
    const long long to_end = out.host_end - out.unplug_host;
    const long long gone = out.End("gone_ms");
    const long long busy_wall = gone >= 0 && gone <= out.End("ms") ? out.End("ms") - gone : 0;
    std::printf(
        "  unplugged with %lld bytes queued; first message %lld ms later, Send_File over %lld ms later; "
        "%lld ms of CPU in the %lld ms from the node's going to the end\n",
        out.End("queued_at_gone"), to_message, to_end, out.End("cpu_after_gone_ms"), busy_wall);
    EXPECT_EQ(out.messages, std::vector<std::string>{Line_Gone_Message()});
    EXPECT_GE(to_message, 0);
    EXPECT_LE(to_message, 500);
    EXPECT_LE(to_end, 1500) << "the close waited for the lost device";
    EXPECT_LE(out.End("cpu_after_gone_ms") * 2, busy_wall + 100) << "a busy loop after the unplug";
    EXPECT_EQ(out.End("open_after"), 0);
  }
};

// The settings the guest's driver holds for each method.
const char* const kOptical_Line = "bps=9600 cs=8 parenb=1 parodd=1 cstopb=0 crtscts=0 ixon=0 ixoff=0 ixany=0";
std::string Cable_Line(int bps) {
  return "bps=" + std::to_string(bps) +
         " cs=8 parenb=0 parodd=0 cstopb=0 crtscts=0 ixon=1 ixoff=1 ixany=0 vstart=11 vstop=13";
}

bool Starts_With(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

#define EXPECT_RAN(out) \
  ASSERT_TRUE((out).ran && (out).failure.empty()) << (out).failure << "\n" << (out).sim_log

TEST_P(Vm_Link, OpticalTransferArrivesWhole) {
  constexpr std::size_t kSize = 40000;
  const Outcome out = Run(GetParam(), "method=opt size=40000", {"--method", "opt"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(true, kSize) + "\x1A\x0D\x0A") << out.received.size() << " bytes";
  EXPECT_TRUE(out.Log_Has("line opened: 9600 bit/s, 8 data bits, odd parity, 1 stop bit")) << out.sim_log;
  EXPECT_FALSE(out.Log_Has("frame 2")) << out.sim_log;
  ASSERT_FALSE(out.lines.empty());
  EXPECT_TRUE(Starts_With(out.lines.front(), kOptical_Line)) << out.lines.front();
  EXPECT_TRUE(out.messages.empty());
}

TEST_P(Vm_Link, CableTransferArrivesWhole) {
  constexpr std::size_t kSize = 40000;
  const Outcome out =
      Run(GetParam(), "method=cable size=40000 speed=6", {"--method", "cable", "--speed", "19200"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(false, kSize)) << out.received.size() << " bytes";
  EXPECT_TRUE(out.Log_Has("line opened: 19200 bit/s, 8 data bits, no parity, 1 stop bit")) << out.sim_log;
  ASSERT_FALSE(out.lines.empty());
  EXPECT_EQ(out.lines.front(), Cable_Line(19200));
  EXPECT_TRUE(out.messages.empty());
}

// The IR commander's bytes on a line without parity, then the port closed
// and opened again at once for the optical line: the driver's close and
// reopen in between, the simulator seeing the new opening by its settings.
TEST_P(Vm_Link, IrCommanderThenTheOpticalLine) {
  const Outcome out = Run(GetParam(), "method=opt size=3000 ir=1", {"--method", "opt"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(true, 3000) + "\x1A\x0D\x0A") << out.received.size() << " bytes";
  const auto ir_line = out.sim_log.find("line opened: 9600 bit/s, 8 data bits, no parity");
  const auto ir_bytes = out.sim_log.find("the IR commander's initialisation");
  const auto optical_line = out.sim_log.find("line opened: 9600 bit/s, 8 data bits, odd parity");
  ASSERT_NE(ir_line, std::string::npos) << out.sim_log;
  ASSERT_NE(ir_bytes, std::string::npos) << out.sim_log;
  ASSERT_NE(optical_line, std::string::npos) << out.sim_log;
  EXPECT_LT(ir_line, optical_line) << out.sim_log;
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_TRUE(Starts_With(out.lines[0], "bps=9600 cs=8 parenb=0 parodd=0 cstopb=0 crtscts=0 ixon=0"))
      << out.lines[0];
  EXPECT_TRUE(Starts_With(out.lines[1], kOptical_Line)) << out.lines[1];
}

// The Zaurus stops the stream with XOFF after 1000 bytes and lets it go on
// 1.5 s later. The 16550's driver holds its output (the guest's queue stands
// still); QEMU's FTDI does not do XON/XOFF, so there the bytes keep coming.
TEST_P(Vm_Link, CableUnderXoffXon) {
  constexpr std::size_t kSize = 60000;
  const Outcome out = Run(GetParam(), "method=cable size=60000 speed=6",
                          {"--method", "cable", "--xoff-after", "1000", "--xon-after", "1500"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(false, kSize)) << out.received.size() << " bytes";
  std::printf("  %s: output stood still for at most %lld ms, at most %lld bytes queued\n",
              Dev_Name(GetParam()), out.End("longest_hold_ms"), out.End("max_queued"));
  if (GetParam() == Device::Uart) {
    EXPECT_GE(out.End("longest_hold_ms"), 1000);
  }
}

// The end mark waits in the driver's queue behind an XOFF sent right after
// the last line: the transfer ends only once it has left (TIOCOUTQ 0).
TEST_P(Vm_Link, EndMarkLeavesARealQueue) {
  const std::string content = Vm_Content(false, 2000);
  const Outcome out = Run(GetParam(), "method=cable size=2000 speed=6",
                          {"--method", "cable", "--xoff-after", "2000", "--xon-after", "3500"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_EQ(out.received, content);
  EXPECT_TRUE(out.Log_Has("end mark 1A 00")) << out.sim_log;
  std::printf("  %s: Send_File took %lld ms; the end mark stood queued for %lld ms\n", Dev_Name(GetParam()),
              out.End("ms"), out.End("longest_hold_ms"));
  if (GetParam() == Device::Uart) {
    EXPECT_GE(out.End("ms"), 3300) << "ended before the XON let the end mark go";
    EXPECT_GE(out.End("longest_hold_ms"), 800);
  }
}

// Held for good: the user cancels; the end mark never goes and closing the
// port does not wait for it.
TEST_P(Vm_Link, EndMarkHeldThenCancel) {
  const Outcome out = Run(GetParam(), "method=cable size=2000 speed=6 cancel_after_ms=3000",
                          {"--method", "cable", "--xoff-after", "2000"});
  EXPECT_RAN(out);
  if (GetParam() == Device::Usb && out.End("ok") == 1) {
    // QEMU's FTDI ignores XOFF: the end mark goes through and nothing is
    // left to cancel.
    EXPECT_TRUE(out.Log_Has("end mark 1A 00")) << out.sim_log;
    return;
  }
  EXPECT_EQ(out.End("ok"), 0) << out.sim_log;
  EXPECT_EQ(out.messages, std::vector<std::string>{Line_Cancelled_Message()});
  EXPECT_FALSE(out.Log_Has("end mark 1A 00")) << out.sim_log;
  EXPECT_LE(out.End("first_msg_ms") - out.End("cancel_ms"), 500);
  EXPECT_LE(out.End("ms") - out.End("cancel_ms"), 1000) << "the close waited";
  EXPECT_EQ(out.End("open_after"), 0);
}

// A cancel on a held line: the first message within 0.5 s, nothing sent
// after it, not even once the Zaurus sends XON (1.2 s after the cancel).
// On the FTDI, whose emulation never holds, the cancel comes mid-stream.
TEST_P(Vm_Link, CancelOnAHeldLine) {
  const bool uart = GetParam() == Device::Uart;
  const Outcome out = Run(GetParam(),
                          uart ? "method=cable size=150000 speed=6 cancel_held_ms=300"
                               : "method=cable size=150000 speed=6 cancel_after_ms=1500",
                          {"--method", "cable", "--xoff-after", "1000", "--xon-after", "1800"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 0) << out.sim_log;
  ASSERT_GE(out.End("cancel_ms"), 0);
  ASSERT_FALSE(out.messages.empty());
  EXPECT_TRUE(out.messages.front() == Line_Cancelled_Message() ||
              out.messages.front() == Send_Cancelled_Message());
  EXPECT_LE(out.End("first_msg_ms") - out.End("cancel_ms"), 500);
  // On the held line nothing is handed to the port after the cancel; mid-stream
  // the character written right after the event point that saw it may go.
  EXPECT_LE(out.End("written") - out.End("written_at_cancel"), uart ? 0 : 2)
      << "handed to the port after the cancel";
  EXPECT_LE(static_cast<long long>(out.received.size()), out.End("written")) << out.sim_log;
  std::printf(
      "  %s: cancel after %lld ms; message %lld ms later; %zu bytes arrived of %lld handed to the port\n",
      Dev_Name(GetParam()), out.End("cancel_ms"), out.End("first_msg_ms") - out.End("cancel_ms"),
      out.received.size(), out.End("written"));
  if (uart) {
    // What the driver held at the cancel never left, even after the XON.
    EXPECT_LT(static_cast<long long>(out.received.size()), out.End("written") - 100) << out.sim_log;
    std::printf("  16550: during the hold %lld ms of CPU in %lld ms\n", out.End("cpu_held_ms"),
                out.End("held_wall_ms"));
    EXPECT_LT(out.End("cpu_held_ms") * 2, out.End("held_wall_ms")) << "a busy wait on the held line";
  }
  EXPECT_EQ(out.End("open_after"), 0);
}

// Block 3's ACK comes 4 s late; the adapter is pulled 0.2 s into that wait.
TEST_F(Vm_Unplug, DuringTheOpticalAckWait) {
  const Outcome out = Run(Device::Usb, "method=opt size=40000", {"--method", "opt", "--late-ack", "3:4000"},
                          "block 3 (number 3): 512 bytes, frame 1", 200);
  EXPECT_RAN(out);
  Expect_A_Quick_Quiet_End(out);
}

// Pulled in the middle of the stream, with the driver's transfers in flight.
// Five times: a close that comes before the kernel has hung the tty up
// waited 30 s in about one unplug in four before the port waited for the
// hang-up.
TEST_F(Vm_Unplug, DuringTheCableStream) {
  for (int i = 0; i < 5; ++i) {
    const Outcome out = Run(Device::Usb, "method=cable size=150000 speed=6",
                            {"--method", "cable", "--xoff-after", "20000"}, "sent XOFF after 20000 bytes", 0);
    EXPECT_RAN(out);
    Expect_A_Quick_Quiet_End(out);
  }
}

// The paced cable figure: 20 KB to the simulator paced at 9600 bit/s with an
// adapter buffer of 256 bytes, through the 16550 and, beside it, over a pty
// on the host. Prints the measured time beside the protocol's own limit, as
// bench_link does: the stream's bits at 10 a byte plus the 2-second pause,
// less the part of the pause in which the line still carried the last lines.
struct Paced_Run {
  bool whole = false;
  std::int64_t start = 0, end = 0, pause_at = 0;  // host monotonic ms
  std::string sim_log;
};

void Print_Paced(const char* what, const Paced_Run& run, std::size_t stream_bytes) {
  const std::string said = "the last line had crossed the line at ";
  const auto at = run.sim_log.find(said);
  const double crossed = at == std::string::npos ? 0 : std::atof(run.sim_log.c_str() + at + said.size());
  const auto mark = run.sim_log.find("the end mark at ");
  const double end_mark = mark == std::string::npos ? 0 : std::atof(run.sim_log.c_str() + mark + 16);
  const double measured =
      std::max<double>(static_cast<double>(run.end - run.start), end_mark - static_cast<double>(run.start));
  const double overlap = std::clamp(crossed - static_cast<double>(run.pause_at), 0.0, 2000.0);
  const double limit = static_cast<double>(stream_bytes) * 10 / 9600 * 1000 + 2000 - overlap;
  std::printf(
      "  cable, 20 KB at 9600 bit/s, %s: %s, measured %.0f ms, limit %.0f ms (%.0f ms of the pause "
      "overlapped), efficiency %.1f %%; Send_File done at %lld ms, the end mark across at %.0f ms\n",
      what, run.whole ? "sent whole" : "FAILED", measured, limit, overlap, limit / measured * 100,
      static_cast<long long>(run.end - run.start), end_mark - static_cast<double>(run.start));
}

class Pty_Host final : public Port_Link_Host {
 public:
  void Process_Events() override {
    QCoreApplication::processEvents();
    Run_On_Events();
  }
  void Idle(int max_ms) override { Qt_Idle(max_ms); }
  void Set_Gauge(int percent) override {
    Port_Link_Host::Set_Gauge(percent);
    last_gauge = Host_Ms();
  }
  std::int64_t last_gauge = 0;
};

class Vm_Figure : public Vm_Rig {};

TEST_F(Vm_Figure, PacedCableOn16550BesideAPty) {
  constexpr std::size_t kSize = 20 * 1024;
  const std::string content = Vm_Content(false, kSize);
  const std::vector<std::string> sim_options = {"--method", "cable", "--pace", "--hold", "256"};

  const Outcome vm = Run(Device::Uart, "method=cable size=20480 speed=5", sim_options);
  EXPECT_RAN(vm);
  Paced_Run on_uart;
  on_uart.whole = vm.End("ok") == 1 && vm.sim_status == 0 && vm.received == content;
  on_uart.start = vm.host_start;
  on_uart.end = vm.host_end;
  on_uart.pause_at = vm.host_start + vm.End("pause_at_ms");
  on_uart.sim_log = vm.sim_log;

  Paced_Run on_pty;
  {
    Temp_Dir dir("korvend-vm-pty");
    Sim_Process sim(dir, sim_options);
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    Posix_Comm_Port port(dir.Path().string());
    Pty_Host host;
    System_Clock clock;
    Reply_Timers timers;
    bool abort_requested = false;
    Send_Plan plan;
    plan.port.number = 1;
    plan.method = Send_Method::Cable;
    plan.line_bps = 9600;
    plan.work_file = dir.Write("KORVEND.DOW", content);
    Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};
    on_pty.start = Host_Ms();
    const bool ok = Send_File(ctx);
    on_pty.end = Host_Ms();
    on_pty.pause_at = host.last_gauge;
    on_pty.whole = ok && sim.Wait_Exit(15000) == 0 && sim.Received() == content;
    on_pty.sim_log = sim.Log();
  }
  Print_Paced("16550 in the VM", on_uart, kSize + 2);
  Print_Paced("pty on the host", on_pty, kSize + 2);
  EXPECT_TRUE(on_uart.whole) << vm.sim_log;
  EXPECT_TRUE(on_pty.whole) << on_pty.sim_log;
}

INSTANTIATE_TEST_SUITE_P(Devices, Vm_Link, ::testing::Values(Device::Uart, Device::Usb),
                         [](const auto& info) {
                           return std::string(info.param == Device::Uart ? "Uart16550" : "UsbFtdi");
                         });

}  // namespace
}  // namespace korvend::test
