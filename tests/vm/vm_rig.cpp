/*
 * Boots one QEMU guest, shares it between cases, and runs each case by wiring a far end to a guest
 * serial device. Run_Case drives everything: it attaches the far end through the monitor, starts
 * the guest over the console pipe, collects the guest's marked lines into an Outcome, then
 * detaches and waits for "ready". The far ends are called at fixed points of that sequence, and
 * one of them reads on a thread of its own. A failure to boot, or a stuck guest, is remembered in
 * guest_failure, which makes later requests for the guest fail.
 */
#include "vm/vm_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "link/sim_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace korvend::test {

// Taken from the steady clock, so a change of the wall time cannot distort a deadline or a
// duration. The starting point is arbitrary: compare these values with each other, not with a
// date.
std::int64_t Host_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Sleep_Ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char* Dev_Path(Device d) { return d == Device::Uart ? "/dev/ttyS1" : "/dev/ttyUSB0"; }
const char* Dev_Name(Device d) { return d == Device::Uart ? "16550" : "FTDI"; }

namespace {

std::string Unhex(const std::string& hex) {
  std::string out;
  // Takes two digits at a time, so "4B5A" gives the bytes 4B and 5A, "KZ". A single digit left at
  // the end is dropped, and empty input gives an empty string.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string Image_Dir() {
  const char* dir = std::getenv("KORVEND_VM_IMAGE");
  // A variable that is set but empty counts as unset and falls back to the built-in folder.
  return dir && *dir ? dir : KORVEND_VM_IMAGE;
}

// A line the guest said ("@@ ..." without the mark), with the host's time.
struct Said {
  std::int64_t host_ms;
  std::string text;
};

// Connects to QEMU's listening socket at `path`, trying for 2 s; -1 when
// it cannot.
int Connect_Unix(const std::string& path) {
  for (int i = 0; i < 100; ++i) {
    // Each try gets a new socket, because the state of a socket is unspecified after a failed
    // connect.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    Sleep_Ms(20);
  }
  return -1;
}

}  // namespace

// The guest machine: QEMU, its console and its monitor.
class Guest {
 public:
  ~Guest() { Stop(); }

  // Boots and waits for the guest's first "ready"; false with `why` when
  // the image or QEMU is missing here or the guest did not come up.
  bool Boot(std::string& why) {
    const std::string dir = Image_Dir();
    if (!std::filesystem::exists(dir + "/vmlinux") || !std::filesystem::exists(dir + "/initramfs.gz")) {
      why = "no guest image in " + dir + " (make test-vm makes it with scripts/vm-image.sh)";
      return false;
    }
    // A QEMU that has ended must not take this process with it.
    ::signal(SIGPIPE, SIG_IGN);
    monitor_path_ = (scratch_.Path() / "monitor.sock").string();
    // The console is QEMU's stdio, so it arrives through the two pipes below. The second serial
    // port starts on a null chardev named s1, which Run_Case later switches to a far end, and the
    // xhci controller is there for the USB adapter to be plugged into. With panic=-1 a guest panic
    // reboots at once, and -no-reboot turns that into the end of QEMU, which Pump sees as end of
    // file instead of a long silence.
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
    // Standard error shares the console pipe, so QEMU's own complaints also show up in
    // Console_Tail.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 2);
    // The child must not keep our ends of the pipes: holding the write end of its own input, it
    // would not see end of file there.
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, so `args` must not change until the spawn
    // has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // Stored before the result of the spawn is checked, so that Stop closes both descriptors on
    // failure too.
    to_guest_ = in_pipe[1];
    from_guest_ = out_pipe[0];
    ::fcntl(from_guest_, F_SETFL, ::fcntl(from_guest_, F_GETFL) | O_NONBLOCK);
    if (spawned != 0) {
      // After a failed spawn the pid is unspecified, and Stop must not wait for it or kill it.
      pid_ = -1;
      why = "qemu-system-x86_64 does not start (package qemu-system-x86: scripts/install-deps.sh --vm)";
      return false;
    }
    const std::int64_t t0 = Host_Ms();
    // Up to three minutes, but Wait_For gives up early once QEMU has closed its output.
    if (!Wait_For("ready", 180000)) {
      why = "the guest did not come up; console:\n" + Console_Tail();
      return false;
    }
    boot_ms = Host_Ms() - t0;
    // Up to 100 tries, 50 ms apart. The descriptor stays in blocking mode, since Monitor_Reply
    // polls before each read.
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
    // Consumes the greeting and the first prompt. Left unread, that prompt would end the reply to
    // the first command, and each later command would get the answer of the one before it.
    Monitor_Reply();
    return true;
  }

  // Asks the guest to quit over the console, gives it about 2 s, then kills QEMU and reaps it.
  // Resetting the pid and the descriptors to -1 makes a second call harmless, which matters
  // because the destructor calls this again after Run_Case has stopped a stuck guest.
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
    // A timeout or an interrupted poll just returns; the callers loop on their own deadlines.
    if (::poll(&fd, 1, ms) <= 0) return;
    char buffer[4096];
    ssize_t n = 0;
    // The descriptor is non-blocking, so this drains what is there and ends with -1 when the pipe
    // is empty, or with 0 when QEMU has closed it.
    while ((n = ::read(from_guest_, buffer, sizeof buffer)) > 0) {
      console_.append(buffer, static_cast<std::size_t>(n));
      tail_.append(buffer, static_cast<std::size_t>(n));
      // Trims in larger steps rather than on each read: at 8100 bytes the oldest 2100 go and the
      // last 6000 stay.
      if (tail_.size() > 8000) tail_.erase(0, tail_.size() - 6000);
    }
    if (n == 0) gone_ = true;  // QEMU has ended
    // Takes complete lines only; an unfinished one stays in console_ until its newline arrives.
    for (std::size_t nl; (nl = console_.find('\n')) != std::string::npos;) {
      std::string line = console_.substr(0, nl);
      console_.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The mark may stand anywhere in the line, so other console text in front of it does not
      // hide the message. "@@ ready" is queued as "ready", stamped with the time the host read it.
      const auto mark = line.find("@@ ");
      if (mark != std::string::npos) said_.push_back({Host_Ms(), line.substr(mark + 3)});
    }
  }

  // The next thing the guest said, waiting at most `ms`.
  std::optional<Said> Next(int ms) {
    // Lines already queued are returned without waiting, even after QEMU has ended. With `ms` at 0
    // the console is not read at all.
    const std::int64_t until = Host_Ms() + ms;
    while (said_.empty() && !gone_ && Host_Ms() < until) Pump(20);
    if (said_.empty()) return std::nullopt;
    Said s = said_.front();
    said_.pop_front();
    return s;
  }

  // Discards each line that comes before `what`, so call it only when nothing else the guest says
  // is still needed. Lines after the match stay queued.
  bool Wait_For(const std::string& what, int ms) {
    const std::int64_t until = Host_Ms() + ms;
    while (Host_Ms() < until) {
      // The deadline can pass between the loop's test and this call; the maximum keeps the wait
      // from going negative.
      const auto s = Next(static_cast<int>(std::max<std::int64_t>(until - Host_Ms(), 0)));
      if (s && s->text == what) return true;
      if (!s && gone_) return false;
    }
    return false;
  }

  // A monitor command; its reply (with the monitor's echo).
  std::string Monitor(const std::string& command) {
    Monitor_Send(command);
    return Monitor_Reply();
  }
  // A monitor command whose reply is read later (Monitor_Reply).
  void Monitor_Send(const std::string& command) {
    const std::string text = command + "\n";
    (void)!::write(monitor_, text.data(), text.size());
  }

  std::string Console_Tail() const { return tail_; }

  std::int64_t boot_ms = 0;

  // The monitor's reply up to its next prompt, waiting at most 10 s.
  std::string Monitor_Reply() {
    // Each command sent needs exactly one call of this, or the replies shift against the commands.
    // The prompt is searched for in the whole text so far, so it may arrive split over two reads.
    // On a timeout or a closed monitor the partial text is returned, and the caller cannot tell it
    // from a full reply.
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


 private:
  // Holds the monitor's socket. Stop runs in the destructor's body, so QEMU has ended before this
  // member is destroyed.
  Temp_Dir scratch_{"korvend-vm"};
  std::string monitor_path_;
  pid_t pid_ = -1;
  int to_guest_ = -1;
  int from_guest_ = -1;
  int monitor_ = -1;
  // Console bytes not yet split into lines.
  std::string console_;
  // The latest console output, marked or not, kept for failure messages.
  std::string tail_;
  std::deque<Said> said_;
  // Set at the end of QEMU's output or by Stop; it ends the waits in Next and Wait_For early.
  bool gone_ = false;
};
namespace {

// Runs the simulator process and has QEMU open its pty as a serial chardev. Ready must come before
// Options, because it finds the path.
class Simulator final : public Far_End {
 public:
  explicit Simulator(std::vector<std::string> options) : dir_("korvend-vm-case") {
    options.push_back("--qemu-line");
    sim_ = std::make_unique<Sim_Process>(dir_, options);
  }
  bool Ready(std::string& why) override {
    if (!sim_->Ready()) {
      why = "the simulator did not start: " + sim_->Log();
      return false;
    }
    std::error_code ec;
    // Follows the com1 link, so QEMU is given the path the link points to. The error code keeps a
    // failed lookup from throwing; the path is then empty.
    pty_ = std::filesystem::read_symlink(dir_.Path() / "com1", ec).string();
    return true;
  }
  std::string Backend() const override { return "serial"; }
  std::string Options() const override { return "path=" + pty_; }
  // Refreshes the log on each round, so that an unplug_when condition can look at it while the
  // case is still running.
  void Tick(Outcome& out) override { out.sim_log = sim_->Log(); }
  void Finish(Outcome& out) override {
    // The wait comes first, so the log and the received bytes are fetched after the simulator has
    // had its time to finish.
    out.sim_status = sim_->Wait_Exit(15000);
    out.sim_log = sim_->Log();
    out.received = sim_->Received();
  }

 private:
  Temp_Dir dir_;
  std::unique_ptr<Sim_Process> sim_;
  std::string pty_;
};

// A socket whose reader stops; data that QEMU wrote into it stays readable
// after QEMU closes its end, so the far end counts every byte that left the
// guest's driver.
// The host's end of a QEMU chardev that is a Unix socket QEMU listens on
// (`extra`: more of its options), in a folder of its own; connected, without
// blocking, once QEMU has attached it.
class Socket_End : public Far_End {
 public:
  Socket_End(const char* folder, std::string extra) : dir_(folder), extra_(std::move(extra)) {}
  ~Socket_End() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ready(std::string& why) override {
    path_ = (dir_.Path() / "line.sock").string();
    // The terminating zero needs a place too, hence >=. With Linux's 108-byte field the longest
    // usable path is 107 characters; a longer one would be cut off silently when the address is
    // filled in.
    if (path_.size() >= sizeof(sockaddr_un{}.sun_path)) {
      why = "socket path too long: " + path_;
      return false;
    }
    return true;
  }
  std::string Backend() const override { return "socket"; }
  // QEMU creates the socket and goes on without waiting for a client, so the monitor command
  // returns before Attached connects. `extra_` brings its own leading comma.
  std::string Options() const override { return "path=" + path_ + ",server=on,wait=off" + extra_; }
  bool Attached(std::string& why) override {
    fd_ = Connect_Unix(path_);
    if (fd_ < 0) {
      why = "cannot connect to QEMU's socket " + path_;
      return false;
    }
    Connected();
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    return true;
  }

 protected:
  // Right after the connection, before it is made non-blocking.
  virtual void Connected() {}

  // Stays -1 until Attached succeeds.
  int fd_ = -1;

 private:
  Temp_Dir dir_;
  std::string extra_;
  std::string path_;
};

// Reads on its own thread because the main thread can be waiting for the monitor while QEMU is
// blocked writing to this very socket; only another thread can then free it. The reader goes
// through three phases: up to fast_bytes_, a pause, and unlimited reading once fast_ is set.
class Stuck_Reader final : public Socket_End {
 public:
  explicit Stuck_Reader(std::size_t fast_bytes) : Socket_End("korvend-vm-stuck", ""), fast_bytes_(fast_bytes) {}
  // The thread has to be joined here, before the base destructor closes the descriptor it reads
  // from.
  ~Stuck_Reader() override { Stop(); }
  bool Attached(std::string& why) override {
    if (!Socket_End::Attached(why)) return false;
    // Started last, when the descriptor is connected and set up.
    thread_ = std::thread([this] { Read_Loop(); });
    return true;
  }
  void Connected() override {
    // A small receive buffer: the stream stops soon after the reading does.
    const int size = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  void Tick(Outcome& out) override {
    // Copies the time of the stop into the outcome once; -1 means that it has not happened yet.
    if (out.mark_host < 0 && stopped_at_ >= 0) out.mark_host = stopped_at_;
  }
  void Unplug_Sent() override {
    // Keeps the socket blocked a little longer after the unplug command went out. The note is
    // written before reading resumes, so it records the byte count at the pause.
    Sleep_Ms(200);
    Note("read again");
    fast_ = true;
  }
  void Detaching() override {
    // Frees a QEMU that is still blocked on the full socket; otherwise the monitor commands that
    // detach the device would have to wait for it.
    fast_ = true;
    Note("the case over");
  }
  void Finish(Outcome& out) override {
    Sleep_Ms(100);  // the last bytes in the socket
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    out.received = received_;
    out.sim_log = log_ + "the host's socket reader took " + std::to_string(received_.size()) + " bytes\n";
  }

 private:
  void Read_Loop() {
    char buffer[4096];
    while (!stop_) {
      std::size_t have;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        have = received_.size();
      }
      std::size_t want = sizeof buffer;
      // Pauses in short sleeps instead of blocking, so that stop_ and fast_ are noticed quickly.
      if (!fast_ && have >= fast_bytes_) {
        if (stopped_at_ < 0) stopped_at_ = Host_Ms();
        Sleep_Ms(2);
        continue;
      } else if (!fast_) {
        // Caps the read so that it stops at the exact count: with a limit of 10000 and 8192 bytes
        // in hand, it asks for 1808. fast_ goes only from false to true, so reaching this branch
        // means `have` is below the limit and the subtraction cannot wrap.
        want = std::min(want, fast_bytes_ - have);
      }
      pollfd fd{fd_, POLLIN, 0};
      // The short timeout lets the loop see stop_ even when no data comes.
      if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
      const ssize_t n = ::read(fd_, buffer, want);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  void Note(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_ += what + " at " + std::to_string(received_.size()) + " bytes\n";
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  std::size_t fast_bytes_;
  // Written by the reader thread and read by Tick on the main thread, hence atomic.
  std::atomic<std::int64_t> stopped_at_{-1};
  std::thread thread_;
  std::atomic<bool> stop_{false}, fast_{false};
  // Guards received_ and log_, which both threads use. It is not held during a poll, read or
  // sleep, so Note does not have to wait for the socket.
  std::mutex mutex_;
  std::string received_, log_;
};

// Works entirely on the caller's thread: Tick, Detaching and Finish each drain the non-blocking
// socket, so no lock is needed.
class Telnet_Break final : public Socket_End {
 public:
  explicit Telnet_Break(std::size_t break_after)
      : Socket_End("korvend-vm-telnet", ",telnet=on"), break_after_(break_after) {}
  void Tick(Outcome& out) override {
    Take();
    // mark_host doubles as the "already sent" flag. It is set only after a complete write, so a
    // write that fails outright is tried again on the next Tick.
    if (out.mark_host < 0 && data_.size() >= break_after_) {
      static const char kBreak[] = {'\xFF', '\xF3'};
      if (::write(fd_, kBreak, sizeof kBreak) == static_cast<ssize_t>(sizeof kBreak)) {
        out.mark_host = Host_Ms();
        log_ += "sent the telnet break FF F3 after " + std::to_string(data_.size()) + " bytes\n";
      }
    }
  }
  void Detaching() override { Take(); }
  void Finish(Outcome& out) override {
    Take();
    out.received = data_;
    out.sim_log = log_ + "received " + std::to_string(data_.size()) + " bytes\n";
  }

 private:
  // Reads what has come; drops QEMU's telnet negotiation (FF and a command,
  // with an option byte after WILL, WONT, DO, DONT) and undoubles FF FF.
  void Take() {
    char buffer[4096];
    ssize_t n = 0;
    while (fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0) raw_.append(buffer, static_cast<std::size_t>(n));
    // A sequence cut off at the end of a read stays in raw_ for the next call. From FF FB 01 41 FF
    // FF FF, the first three bytes are dropped, 41 and a single FF become data, and the last FF
    // waits for the byte that will give it a meaning.
    std::size_t i = 0;
    while (i < raw_.size()) {
      const auto c = static_cast<unsigned char>(raw_[i]);
      if (c != 0xFF) {
        data_ += raw_[i++];
        continue;
      }
      if (i + 1 >= raw_.size()) break;
      const auto command = static_cast<unsigned char>(raw_[i + 1]);
      if (command == 0xFF) {
        data_ += raw_[i];
        i += 2;
      } else if (command >= 0xFB && command <= 0xFE) {
        if (i + 2 >= raw_.size()) break;
        i += 3;
      } else {
        i += 2;
      }
    }
    raw_.erase(0, i);
  }

  std::size_t break_after_;
  std::string raw_, data_, log_;
};

std::unique_ptr<Guest> shared_guest;
std::string guest_failure;  // it cannot run, did not come up, or a case left it stuck
// Counts every case that gets past Ready, on either device, so chardev and device ids are not
// reused within the process.
int usb_plugs = 0;

}  // namespace

std::unique_ptr<Far_End> Simulator_End(std::vector<std::string> options) {
  return std::make_unique<Simulator>(std::move(options));
}
std::unique_ptr<Far_End> Stuck_Reader_End(std::size_t fast_bytes) {
  return std::make_unique<Stuck_Reader>(fast_bytes);
}
std::unique_ptr<Far_End> Telnet_Break_End(std::size_t break_after) {
  return std::make_unique<Telnet_Break>(break_after);
}

Guest* Shared_Guest(std::string& why) {
  // A failed boot is not tried again: its reason stays in guest_failure and goes to each later
  // caller. Boot leaves the string empty on success, and the test at the end relies on that.
  if (!shared_guest && guest_failure.empty()) {
    auto g = std::make_unique<Guest>();
    if (g->Boot(guest_failure)) {
      std::printf("[ guest up after %lld ms ]\n", static_cast<long long>(g->boot_ms));
      shared_guest = std::move(g);
    }
  }
  why = guest_failure;
  return guest_failure.empty() ? shared_guest.get() : nullptr;
}

Outcome Run_Case(Guest& g, Device device, const std::string& guest_args, Far_End& end,
                 const Unplug_When& unplug_when, int unplug_delay_ms) {
  Outcome out;
  // Comes first because Options depends on the path that Ready determines.
  if (!end.Ready(out.failure)) return out;
  const std::string chardev = "u" + std::to_string(++usb_plugs);
  const std::string usb_id = "usb" + std::to_string(usb_plugs);
  std::string reply;
  if (device == Device::Uart) {
    reply = g.Monitor("chardev-change s1 " + end.Backend() + "," + end.Options());
  } else {
    reply = g.Monitor("chardev-add " + end.Backend() + ",id=" + chardev + "," + end.Options());
    // The device is added only when its chardev exists; the replies are joined, so one check below
    // covers both commands.
    if (reply.find("Error") == std::string::npos)
      reply += g.Monitor("device_add usb-serial,id=" + usb_id + ",chardev=" + chardev + ",always-plugged=on");
  }
  if (reply.find("Error") != std::string::npos) {
    out.failure = "monitor: " + reply;
    return out;
  }
  // Must follow the monitor command, since a socket far end can connect only once QEMU is
  // listening.
  if (!end.Attached(out.failure)) return out;
  g.Send(std::string("run dev=") + Dev_Path(device) + " " + guest_args);
  const std::int64_t give_up = Host_Ms() + 120000;
  bool ended = false;
  while (!ended && Host_Ms() < give_up) {
    // Tick runs before the unplug test, so unplug_when sees the far end's latest mark and log.
    end.Tick(out);
    if (unplug_when && out.unplug_host < 0 && unplug_when(out)) {
      Sleep_Ms(unplug_delay_ms);
      out.unplug_host = Host_Ms();
      // Sending and reading are split on purpose: QEMU may be stuck in a write to the far end and
      // answer nothing until Unplug_Sent makes the far end read again. Waiting for the reply first
      // would use up its 10 s timeout.
      g.Monitor_Send("device_del " + usb_id);
      end.Unplug_Sent();
      g.Monitor_Reply();
      out.unplug_done_host = Host_Ms();
    }
    const auto s = g.Next(10);
    if (!s) continue;
    std::istringstream words(s->text);
    std::string kind;
    words >> kind;
    if (kind == "start") {
      out.host_start = s->host_ms;
    } else if (kind == "line") {
      // Skips the word "line" and the space after it, and keeps the rest unsplit, inner spaces
      // included.
      out.lines.push_back(s->text.substr(5));
    } else if (kind == "event") {
      Guest_Event e;
      words >> e.guest_ms >> e.code;
      e.host_ms = s->host_ms;
      out.events.push_back(e);
    } else if (kind == "msg") {
      std::string ms, hex;
      // The guest's time is read only to get past it; the host's time is the one kept, and only
      // for the first message.
      words >> ms >> hex;
      out.messages.push_back(Unhex(hex));
      if (out.first_message_host < 0) out.first_message_host = s->host_ms;
    } else if (kind == "end") {
      out.host_end = s->host_ms;
      std::string kv;
      while (words >> kv) {
        const auto eq = kv.find('=');
        // A word such as "sent=1200" becomes end["sent"] = 1200. Words without "=" are ignored,
        // and a value that is not a number becomes 0.
        if (eq != std::string::npos) out.end[kv.substr(0, eq)] = std::atoll(kv.c_str() + eq + 1);
      }
      ended = true;
    }
  }
  if (!ended) {
    // The cases after this one could not run on that guest: they fail at once.
    out.failure = "the guest did not end the case; console:\n" + g.Console_Tail();
    // Makes Shared_Guest return null from now on, although the stopped Guest object still exists.
    guest_failure = "an earlier case left the guest stuck";
    g.Stop();
    return out;
  }
  // Let go of the far end: the simulator sees the sender's close.
  end.Detaching();
  if (device == Device::Uart) {
    g.Monitor("chardev-change s1 null");
  } else {
    if (out.unplug_host < 0) g.Monitor("device_del " + usb_id);
    // An unplug need not be complete when device_del returns, and QEMU refuses to remove a chardev
    // that is still in use. So the removal is repeated for up to 50 tries, 100 ms apart.
    for (int i = 0; i < 50 && g.Monitor("chardev-remove " + chardev).find("Error") != std::string::npos; ++i)
      Sleep_Ms(100);
  }
  // Only now can the guest take another case. On a timeout the far end's results are still
  // collected below, to go with the failure text.
  if (!g.Wait_For("ready", 20000)) {
    out.failure = "the guest did not come back; console:\n" + g.Console_Tail();
    guest_failure = "an earlier case left the guest stuck";
  }
  end.Finish(out);
  out.ran = true;
  Print_Verbose(out);
  return out;
}

void Print_Verbose(const Outcome& out) {
  const char* v = std::getenv("KORVEND_VM_VERBOSE");
  // Only the first character is checked, so any value that starts with 1 turns the output on.
  if (!v || *v != '1') return;
  std::printf("--- far end:\n%s--- guest:", out.sim_log.c_str());
  for (const auto& l : out.lines) std::printf(" [%s]", l.c_str());
  for (const auto& e : out.events) std::printf(" event %d at %lld ms", e.code, e.guest_ms);
  for (const auto& [k, value] : out.end) std::printf(" %s=%lld", k.c_str(), value);
  std::printf("\n");
}

}  // namespace korvend::test
