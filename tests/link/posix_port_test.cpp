// The port over a pty made by the test: device mapping, open failures,
// a device held exclusively (also by another run that was killed), line
// settings on the device, bytes both ways without an event loop, XON/XOFF,
// the draining close, TXFULL, a vanished line, and the waits of a transfer
// on a line that goes away.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/host.h"
#include "link/messages.h"
#include "link/posix_comm_port.h"
#include "link/protocol.h"
#include "link/qt_idle.h"
#include "link/qt_link_host.h"
#include "link/send_plan.h"
#include "support/elapsed.h"
#include "support/pattern.h"
#include "support/sjis.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

using test::Temp_Dir;

// A pty whose device the test holds open too (to read its settings), linked
// as <dir>/comN.
class Pty {
 public:
  Pty(const Temp_Dir& dir, int port = 1) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    device_ = ::ptsname(master_);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    std::error_code ec;
    std::filesystem::create_symlink(device_, dir.Path() / ("com" + std::to_string(port)), ec);
    ok_ = slave_ >= 0 && !ec;
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    Close_Master();
  }

  bool Ok() const { return ok_; }
  const std::string& Device() const { return device_; }

  void Write(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // What the port wrote: reads until `want` bytes arrived or `ms` passed.
  std::string Read(std::size_t want, int ms) {
    std::string got;
    QElapsedTimer t;
    t.start();
    while (got.size() < want && t.elapsed() < ms) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 10) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // What the port wrote and the pty holds now, without waiting.
  std::string Take() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }

  // The test's own open of the device (as another program would hold it).
  int Slave() const { return slave_; }

  termios Termios() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  void Set_Termios(const termios& t) { ::tcsetattr(slave_, TCSANOW, &t); }
  void Set_Flow_Chars(cc_t start, cc_t stop) {
    termios t = Termios();
    t.c_cc[VSTART] = start;
    t.c_cc[VSTOP] = stop;
    ::tcsetattr(slave_, TCSANOW, &t);
  }

  void Close_Master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
  bool ok_ = false;
};

void Pause_Ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// How a test takes the line away: the pty's other end closes (the device
// behind the port is gone, as an unplugged USB adapter), or the device is
// hung up (TIOCVHANGUP, which needs root).
enum class Loss { Other_End_Closed, Hung_Up };
struct Loss_Case {
  const char* what;
  Loss loss;
};
constexpr Loss_Case kLosses[] = {{"other end closed", Loss::Other_End_Closed},
                                 {"hung up (TIOCVHANGUP)", Loss::Hung_Up}};

// False when this machine cannot do it (TIOCVHANGUP without root).
bool Take_Line_Away(Pty& pty, Loss loss) {
  if (loss == Loss::Other_End_Closed) {
    pty.Close_Master();
    return true;
  }
  return ::ioctl(pty.Slave(), TIOCVHANGUP) == 0;
}

// The process's CPU time so far (user and system, every thread), in ms.
double Cpu_Ms() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

// Polls `condition` (no event loop) for at most `ms`.
template <typename F>
bool Within(int ms, F condition) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    Pause_Ms(2);
  }
  return true;
}

// A pty linked as COM1 and a port on it, which is closed before the pty goes.
struct Pty_Port {
  Temp_Dir dir;
  Pty pty{dir, 1};
  Posix_Comm_Port port{dir.Path().string()};

  // Opens the port with these line settings.
  bool Open(const std::string& line_format, int handshaking) {
    port.Line_Format = line_format;
    port.Handshaking = handshaking;
    return port.Open();
  }
  // Opens the port for the cable stream (XON/XOFF) and lets the other side
  // hold its output with an XOFF.
  bool Open_Held(const std::string& line_format = "9600,n,8,1") {
    if (!Open(line_format, 1)) return false;
    pty.Write("\x13");
    Pause_Ms(50);
    return true;
  }
};

// The set-up of most tests here: a Pty_Port whose pty is there.
class Posix_Comm_Port_On_Pty : public ::testing::Test, protected Pty_Port {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.Ok()); }
};

TEST(Posix_Comm_Port, PortNumbersMapToLinksOrSerialDevices) {
  Temp_Dir dir;
  Pty pty(dir, 2);
  ASSERT_TRUE(pty.Ok());
  std::filesystem::create_symlink(dir.Path() / "gone", dir.Path() / "com3");
  Posix_Comm_Port port(dir.Path().string());
  EXPECT_EQ(port.Device_Path(2), pty.Device());
  EXPECT_EQ(port.Device_Path(3), (dir.Path() / "gone").string());
  EXPECT_EQ(port.Device_Path(1), "/dev/ttyS0");
  EXPECT_EQ(port.Device_Path(4), "/dev/ttyS3");
}

TEST_F(Posix_Comm_Port_On_Pty, OpenFailuresAreToldApart) {
  std::filesystem::create_symlink(dir.Path() / "gone", dir.Path() / "com2");
  std::filesystem::create_symlink(dir.Write("plain.txt", "not a tty"), dir.Path() / "com3");
  std::filesystem::create_directory(dir.Path() / "folder");
  std::filesystem::create_symlink(dir.Path() / "folder", dir.Path() / "com4");

  struct Case {
    const char* what;
    int comm_port;
    const char* line_format;
    int handshaking;
    Port_Failure failure;
  };
  const std::vector<Case> cases = {
      {"no such device", 2, "9600,n,8,1", 0, Port_Failure::Unavailable},
      {"a file that is no serial device", 3, "9600,n,8,1", 0, Port_Failure::Unavailable},
      {"a directory", 4, "9600,n,8,1", 0, Port_Failure::Unavailable},
      {"unusable line settings", 1, "9600,x,8,1", 0, Port_Failure::Other},
      {"speed 0", 1, "0,n,8,1", 0, Port_Failure::Other},
      {"unusable handshaking", 1, "9600,n,8,1", 7, Port_Failure::Other},
      {"port number 0", 0, "9600,n,8,1", 0, Port_Failure::Other},
  };
  for (const auto& c : cases) {
    Posix_Comm_Port fresh(dir.Path().string());
    fresh.CommPort = c.comm_port;
    fresh.Line_Format = c.line_format;
    fresh.Handshaking = c.handshaking;
    Port_Failure why = Port_Failure::None;
    std::string detail;
    EXPECT_FALSE(fresh.Open(&why, &detail)) << c.what;
    EXPECT_EQ(why, c.failure) << c.what << ": " << detail;
    EXPECT_FALSE(detail.empty()) << c.what;
    if (c.failure == Port_Failure::Unavailable) {
      EXPECT_EQ(detail.rfind(fresh.Device_Path(c.comm_port) + ": ", 0), 0u) << c.what << ": " << detail;
    }
    if (c.comm_port == 3) {
      EXPECT_NE(detail.find("(not a serial device)"), std::string::npos) << detail;
    }
    EXPECT_FALSE(fresh.Is_Open());
  }

  // Held by another program.
  Posix_Comm_Port& first = port;
  first.CommPort = 1;
  ASSERT_TRUE(first.Open());
  Posix_Comm_Port second(dir.Path().string());
  second.CommPort = 1;
  Port_Failure why = Port_Failure::None;
  EXPECT_FALSE(second.Open(&why));
  EXPECT_EQ(why, Port_Failure::Unavailable);
  // Already open here.
  EXPECT_FALSE(first.Open(&why));
  EXPECT_EQ(why, Port_Failure::Other);
  first.Close();
  EXPECT_TRUE(second.Open(&why));
}

TEST(Posix_Comm_Port, DeviceNodeWithNothingBehindItIsUnavailable) {
  // A serial device node without its UART (like /dev/ttyS1 on a machine with
  // one port) exists, but opening it gives ENXIO.
  Temp_Dir dir;
  const std::string node = dir.File("ttyS9");
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(4, 64 + 60)) != 0)
    GTEST_SKIP() << "no device nodes here: " << std::strerror(errno);
  std::filesystem::create_symlink(node, dir.Path() / "com1");
  Posix_Comm_Port port(dir.Path().string());
  Port_Failure why = Port_Failure::None;
  std::string detail;
  EXPECT_FALSE(port.Open(&why, &detail));
  EXPECT_EQ(why, Port_Failure::Unavailable) << detail;
  EXPECT_EQ(detail, node + ": " + std::strerror(ENXIO));
}

TEST_F(Posix_Comm_Port_On_Pty, NoPermissionIsUnavailableAndNamesTheDevicesGroup) {
  // The device belongs to a group the user is not in, as /dev/ttyUSB0 belongs
  // to dialout. Root opens any device, so as root the open runs as nobody.
  const group* dialout = ::getgrnam("dialout");
  const bool regrouped =
      dialout && ::chown(pty.Device().c_str(), static_cast<uid_t>(-1), dialout->gr_gid) == 0;
  ASSERT_EQ(::chmod(pty.Device().c_str(), regrouped ? 0660 : 0), 0);
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    // Nobody (still in root's group) must see the port's link in the scratch
    // directory, which is made for its owner only.
    namespace fs = std::filesystem;
    fs::permissions(
        dir.Path(),
        fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
        fs::perm_options::add);
    ASSERT_EQ(::seteuid(65534), 0);
  }
  Port_Failure why = Port_Failure::None;
  std::string detail;
  EXPECT_FALSE(port.Open(&why, &detail));
  const passwd* self = ::getpwuid(::geteuid());
  const std::string user = self ? self->pw_name : "";
  port.Close();
  if (as_root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_EQ(why, Port_Failure::Unavailable);
  EXPECT_EQ(detail.rfind(pty.Device() + ": " + std::strerror(EACCES), 0), 0u) << detail;
  // The same as data, for the line of advice: who runs the program, and
  // the group to join.
  const Port_Error error = port.Open_Error();
  EXPECT_EQ(error.fault, Port_Fault::Permission);
  EXPECT_EQ(error.user, user);
  if (regrouped) {
    EXPECT_NE(detail.find("group dialout"), std::string::npos) << detail;
    EXPECT_EQ(error.group, "dialout");
    if (!error.member) {
      EXPECT_NE(Port_Advice(error).find("sudo adduser " + user + " dialout"), std::string::npos);
    }
  }
}

TEST_F(Posix_Comm_Port_On_Pty, LineSettingsReachTheDevice) {
  ASSERT_TRUE(Open("9600,o,8,1", 0));  // a pty refuses RTS: no failure
  termios t = pty.Termios();
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_TRUE(t.c_cflag & PARODD);  // a pty keeps no PARENB, but keeps the odd flag
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_iflag & IXON);
  port.Close();

  // Flow-control characters left wrong by an earlier program are set right.
  pty.Set_Flow_Chars(0x01, 0x02);
  ASSERT_TRUE(Open("19200,n,8,2", 1));
  t = pty.Termios();
  EXPECT_EQ(::cfgetospeed(&t), B19200);
  EXPECT_FALSE(t.c_cflag & PARODD);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_iflag & IXON);
  EXPECT_TRUE(t.c_iflag & IXOFF);
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
}

// Whatever an earlier program left on the device, the program sets every
// flag: raw both ways, no echo, no CR/NL mapping, no stripping, XON/XOFF only
// with handshaking 1 and never IXANY, and with odd parity the bytes with a
// parity or framing error dropped (INPCK with IGNPAR). A pty shows the flags
// and the raw bytes; it carries no parity, so the dropping itself is not seen.
// Close puts the settings that the device had back.
TEST(Posix_Comm_Port, EveryLineFlagIsSetByTheProgram) {
  struct Case {
    const char* line_format;
    int handshaking;
    bool xon_xoff;
    bool parity_check;
  };
  const std::vector<Case> cases = {
      {"9600,o,8,1", 0, false, true}, {"300,n,8,1", 1, true, false}, {"9600,n,8,1", 0, false, false}};
  for (const auto& c : cases) {
    Pty_Port line;
    Pty& pty = line.pty;
    Posix_Comm_Port& port = line.port;
    ASSERT_TRUE(pty.Ok());
    termios dirty = pty.Termios();
    dirty.c_iflag |= IXANY | IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT | INPCK | IGNPAR;
    dirty.c_oflag |= OPOST | ONLCR | OCRNL;
    dirty.c_lflag |= ECHO | ECHONL | ICANON | ISIG | IEXTEN;
    dirty.c_cc[VSTART] = 0x01;
    dirty.c_cc[VSTOP] = 0x02;
    dirty.c_cc[VMIN] = 5;
    pty.Set_Termios(dirty);
    const termios before = pty.Termios();  // as the pty keeps it

    ASSERT_TRUE(line.Open(c.line_format, c.handshaking)) << c.line_format;
    const termios t = pty.Termios();
    EXPECT_EQ(t.c_iflag & (IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT), 0u) << c.line_format;
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.xon_xoff) << c.line_format;
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.xon_xoff) << c.line_format;
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity_check) << c.line_format;
    EXPECT_EQ((t.c_iflag & IGNPAR) != 0, c.parity_check) << c.line_format;
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.line_format;
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u) << c.line_format;
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL)) << c.line_format;
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << c.line_format;
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    EXPECT_EQ(t.c_cc[VMIN], 0);

    // Bytes pass unchanged both ways.
    pty.Write("a\rb\n");
    EXPECT_TRUE(Within(1000, [&] { return port.InBufferCount() == 4; })) << c.line_format;
    EXPECT_EQ(port.Input(), "a\rb\n");
    ASSERT_TRUE(port.Output("x\ny\r"));
    EXPECT_EQ(pty.Read(4, 1000), "x\ny\r") << c.line_format;
    EXPECT_EQ(pty.Read(1, 50), "") << "no echo, nothing added";

    // Close puts back what the device had before.
    port.Close();
    const termios after = pty.Termios();
    EXPECT_EQ(after.c_iflag, before.c_iflag) << c.line_format;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << c.line_format;
    EXPECT_EQ(after.c_lflag, before.c_lflag) << c.line_format;
    EXPECT_EQ(after.c_cflag, before.c_cflag) << c.line_format;
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before)) << c.line_format;
    EXPECT_EQ(after.c_cc[VSTART], 0x01) << c.line_format;
    EXPECT_EQ(after.c_cc[VMIN], 5) << c.line_format;
  }
}

TEST_F(Posix_Comm_Port_On_Pty, OnlyXonReleasesALineHeldByXoff) {
  ASSERT_TRUE(Open_Held());
  const std::string bytes = test::Pattern(100);
  ASSERT_TRUE(port.Output(bytes));
  // A stray byte from the other side is data, not a release.
  pty.Write("A");
  EXPECT_TRUE(Within(1000, [&] { return port.InBufferCount() == 1; }));
  EXPECT_EQ(port.OutBufferCount(), 100);
  EXPECT_EQ(pty.Read(1, 150), "");
  pty.Write("\x11");
  EXPECT_TRUE(Within(2000, [&] { return port.OutBufferCount() == 0; }));
  EXPECT_EQ(pty.Read(100, 1000), bytes);
  EXPECT_EQ(port.Input(), "A");
}

TEST_F(Posix_Comm_Port_On_Pty, BytesMoveWithoutAnEventLoop) {
  ASSERT_TRUE(port.Open());
  EXPECT_EQ(port.InBufferCount(), 0);
  EXPECT_EQ(port.Input(), "");

  pty.Write("abc");
  EXPECT_TRUE(Within(1000, [&] { return port.InBufferCount() == 3; }));
  port.InputLen = 1;
  EXPECT_EQ(port.Input(), "a");
  port.InputLen = 0;
  EXPECT_EQ(port.Input(), "bc");

  EXPECT_TRUE(port.Output("hello"));
  EXPECT_EQ(pty.Read(5, 1000), "hello");
  EXPECT_EQ(port.OutBufferCount(), 0);
}

TEST_F(Posix_Comm_Port_On_Pty, XoffHoldsTheOutputAndXonReleasesIt) {
  ASSERT_TRUE(Open_Held());
  const std::string bytes = test::Pattern(300);
  for (char c : bytes) ASSERT_TRUE(port.Output(std::string_view(&c, 1)));
  EXPECT_EQ(port.OutBufferCount(), 300);
  EXPECT_EQ(pty.Read(1, 100), "");

  pty.Write("\x11");
  EXPECT_TRUE(Within(2000, [&] { return port.OutBufferCount() == 0; }));
  EXPECT_EQ(pty.Read(300, 1000), bytes);
}

TEST_F(Posix_Comm_Port_On_Pty, CloseLetsQueuedOutputLeaveFirst) {
  ASSERT_TRUE(Open_Held());
  const std::string bytes = test::Pattern(500);
  ASSERT_TRUE(port.Output(bytes));
  ASSERT_EQ(port.OutBufferCount(), 500);

  // The line takes the bytes again 150 ms into the close.
  std::thread xon([&] {
    Pause_Ms(150);
    pty.Write("\x11");
  });
  port.Close();
  xon.join();
  EXPECT_FALSE(port.Is_Open());
  EXPECT_EQ(pty.Read(500, 1000), bytes);
}

TEST_F(Posix_Comm_Port_On_Pty, CloseOnALineStalledForGoodIsBounded) {
  ASSERT_TRUE(Open_Held("19200,n,8,1"));
  ASSERT_TRUE(port.Output(std::string(300, 'z')));
  QElapsedTimer t;
  t.start();
  port.Close();
  // 300 bytes at 19200 bit/s need 156 ms; a quarter second more is allowed.
  EXPECT_LT(t.elapsed(), 800);
  EXPECT_GE(t.elapsed(), 300);
  EXPECT_FALSE(port.Is_Open());
  ASSERT_TRUE(port.Open());
  EXPECT_EQ(port.OutBufferCount(), 0);
}

// A cancel on a cable line held by XOFF at 300 bit/s. A draining close would
// wait for the held bytes (about 7 s for 200 of them at this speed) and let
// them go when XON comes; the cancel throws them away at once instead, so the
// XON that follows 200 ms after the cancel finds nothing left to send. (A pty
// has no bit rate of its own: held bytes stand for the slow line.)
TEST_F(Posix_Comm_Port_On_Pty, CancelOnAHeldLineAt300BitsDropsTheHeldBytes) {
  test::Qt_Link_Host host;
  System_Clock clock;
  Reply_Timers timers;
  bool abort_requested = false;
  Send_Plan plan;
  plan.port.number = 1;
  plan.line_bps = 300;
  plan.method = Send_Method::Cable;
  std::string content;
  for (int i = 0; i < 40; ++i) content += std::string(48, static_cast<char>('a' + i % 26)) + "\r\n";
  plan.work_file = dir.Write("KORVEND.DOW", content);
  Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};

  bool xoff_sent = false;
  std::string before;
  std::thread xon;
  host.on_events = [&] {
    if (!port.Is_Open() || abort_requested) return;
    if (!xoff_sent) {
      pty.Write("\x13");
      xoff_sent = true;
      return;
    }
    if (port.OutBufferCount() >= kStream_Hold_Bytes) {
      abort_requested = true;
      before = pty.Read(content.size(), 20);
      xon = std::thread([&] {
        Pause_Ms(200);
        pty.Write("\x11");
      });
    }
  };
  EXPECT_FALSE(Send_File(ctx));
  if (xon.joinable()) xon.join();
  ASSERT_TRUE(abort_requested) << "the line was never held";
  EXPECT_EQ(host.messages, std::vector<std::string>{test::Sjis(u8"■通信を中断しました")});
  EXPECT_FALSE(port.Is_Open());
  EXPECT_EQ(content.substr(0, before.size()), before);
  EXPECT_EQ(pty.Read(content.size(), 300), "") << "held bytes left after the cancel";
}

TEST_F(Posix_Comm_Port_On_Pty, OverfullOutputQueueReportsTxFull) {
  std::vector<int> events;
  port.OnComm = [&](int code) { events.push_back(code); };
  ASSERT_TRUE(Open_Held());
  ASSERT_TRUE(port.Output(std::string(2000, 'q')));
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(port.Output(std::string(100, 'q')));
  EXPECT_EQ(events, std::vector<int>{1010});
  EXPECT_EQ(port.OutBufferCount(), 2100) << "nothing is dropped";
  pty.Write("\x11");
  EXPECT_TRUE(Within(2000, [&] { return port.OutBufferCount() == 0; }));
  EXPECT_EQ(pty.Read(2100, 2000).size(), 2100u);
}

TEST_F(Posix_Comm_Port_On_Pty, VanishedLineFailsOutputAndClosesWithoutHanging) {
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(port.Output("before"));
  pty.Close_Master();
  EXPECT_TRUE(Within(1000, [&] {
    port.InBufferCount();
    return !port.Output("x");
  }));
  EXPECT_TRUE(port.Is_Open());
  QElapsedTimer t;
  t.start();
  port.Close();
  EXPECT_LT(t.elapsed(), 500);
  EXPECT_FALSE(port.Is_Open());
}

}  // namespace
}  // namespace korvend

namespace korvend {
namespace {

// ---- a device held by another program ----

// Opens the port of `line`, whose device another holder has made exclusive,
// and checks the outcome: with `takes`, the port has the device (its own open
// exclusive and locked, its bytes reach the other end, nothing exclusive
// left after its Close); else the device is busy (EBUSY) and the port closed.
void Open_Past_Another_Holder(Pty_Port& line, bool takes) {
  Port_Failure why = Port_Failure::None;
  std::string detail;
  const bool opened = line.port.Open(&why, &detail);
  ASSERT_EQ(opened, takes) << detail;
  if (!opened) {
    EXPECT_EQ(why, Port_Failure::Unavailable);
    EXPECT_EQ(detail, line.pty.Device() + ": " + std::strerror(EBUSY));
    EXPECT_FALSE(line.port.Is_Open());
    return;
  }
  int exclusive = 0;
  ASSERT_EQ(::ioctl(line.pty.Slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0) << "our own open is not exclusive";
  const int other = ::open(line.pty.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "our own open holds no lock";
  ::close(other);
  ASSERT_TRUE(line.port.Output("ok"));
  EXPECT_EQ(line.pty.Read(2, 1000), "ok");
  line.port.Close();
  ASSERT_EQ(::ioctl(line.pty.Slave(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "the device stays exclusive after the close";
}

// Our open holds the device's exclusive flag and its lock; what another
// holder's flag means depends on its lock: held, the holder lives and the
// device is busy, even for root, whom the system lets past the flag, and
// nothing is written on it; not held, the flag was left over (its holder is
// gone while somebody else keeps the device open): root's open ends it and
// takes the device, other users get no descriptor past the flag and find the
// device busy.
TEST_F(Posix_Comm_Port_On_Pty, ExclusiveFlagMeansBusyOnlyWhileItsLockIsHeld) {
  struct Case {
    const char* what;
    bool locked;
  };
  const Case cases[] = {{"flag and lock: a live holder", true}, {"flag alone: left over", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int holder = ::open(pty.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    if (c.locked) {
      ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    const bool taken = !c.locked && ::geteuid() == 0;
    Open_Past_Another_Holder(*this, taken);
    if (!taken) {
      EXPECT_EQ(pty.Read(1, 100), "") << "something was written on the held line";
    }
    ::close(holder);
    ::ioctl(pty.Slave(), TIOCNXCL);
  }
}

// The port_holder program (another run of the port) on COM1 of `dir`, killed
// at the latest when this goes.
class Holder {
 public:
  explicit Holder(const Temp_Dir& dir) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string settings = dir.Path().string();
    char* argv[] = {const_cast<char*>(PORT_HOLDER), const_cast<char*>(settings.c_str()), nullptr};
    if (::posix_spawn(&pid_, PORT_HOLDER, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~Holder() {
    Kill();
    if (out_ >= 0) ::close(out_);
  }

  // The first line the holder says, waiting at most `ms`; empty if none.
  std::string Said(int ms) {
    std::string line;
    QElapsedTimer t;
    t.start();
    while (pid_ > 0 && line.find('\n') == std::string::npos && t.elapsed() < ms) {
      pollfd fd{out_, POLLIN, 10};
      if (::poll(&fd, 1, 10) <= 0) continue;
      char buffer[64];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
  }

  // SIGKILL, no Close: waits at most 5 s for it to end; true when it ended.
  bool Kill() {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGKILL);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      Pause_Ms(5);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// A run killed while it used the line (SIGKILL: it never closed) leaves the
// exclusive flag on the device as long as somebody else keeps the device
// open (the test's own open here), but its lock ended with it: the next open
// takes the device over (where the system lets it past the flag: root). While
// that run lives, the device is busy.
TEST_F(Posix_Comm_Port_On_Pty, AFlagLeftByAKilledRunIsTakenOverAndALiveRunKeepsTheDevice) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "the other run was killed" : "the other run lives");
    Holder holder(dir);
    ASSERT_EQ(holder.Said(5000), "open");
    int exclusive = 0;
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
    ASSERT_NE(exclusive, 0) << "the other run's open is not exclusive";
    if (killed) {
      ASSERT_TRUE(holder.Kill());
      ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &exclusive), 0);
      ASSERT_NE(exclusive, 0) << "the killed run's flag did not stay";
    }
    pty.Take();  // the other run's bytes
    Open_Past_Another_Holder(*this, killed && ::geteuid() == 0);
    EXPECT_TRUE(holder.Kill());
    ::ioctl(pty.Slave(), TIOCNXCL);
  }
}

// ---- a line that goes away ----

// Output queued on a line held by XOFF, then the line goes away: the port
// notices at once, refuses further output, stays open until Close, and
// closes without waiting for the lost bytes. A hung-up device that is there
// again opens and sends as before.
TEST(Posix_Comm_Port, GoneLineIsNoticedAndClosesAtOnce) {
  for (const Loss_Case c : kLosses) {
    SCOPED_TRACE(c.what);
    Pty_Port line;
    Pty& pty = line.pty;
    Posix_Comm_Port& port = line.port;
    ASSERT_TRUE(pty.Ok());
    ASSERT_TRUE(line.Open_Held("300,n,8,1"));
    ASSERT_TRUE(port.Output(std::string(600, 'h')));
    EXPECT_FALSE(port.Line_Gone());
    if (!Take_Line_Away(pty, c.loss)) GTEST_SKIP() << "no TIOCVHANGUP here: " << std::strerror(errno);
    test::Elapsed since;
    EXPECT_TRUE(Within(500, [&] { return port.Line_Gone(); }));
    EXPECT_LT(since.Ms(), 100);
    EXPECT_FALSE(port.Output("x"));
    EXPECT_TRUE(port.Line_Gone()) << "a gone line stays gone";
    EXPECT_TRUE(port.Is_Open());
    test::Elapsed closing;
    port.Close();
    EXPECT_LT(closing.Ms(), 100);
    EXPECT_FALSE(port.Is_Open());
    EXPECT_FALSE(port.Line_Gone());
    if (c.loss == Loss::Hung_Up) {
      ASSERT_TRUE(port.Open());
      EXPECT_FALSE(port.Line_Gone());
      pty.Write("\x11");  // the XOFF of before holds the device still
      ASSERT_TRUE(port.Output("again"));
      EXPECT_EQ(pty.Read(5, 1000).substr(0, 5), "again");
      port.Close();
    }
  }
}

// A wait on a line, gone or not, rests between its looks: the process's CPU
// time over 600 ms of a wait loop stays under 5 % of it. The loop is the
// transfer's (Qt_Idle with a 20 ms cap), once asking the port at every pass
// as the reply waits do, once only letting the event loop run as a pause
// does, on a live line and on one that went away without anyone asking.
TEST(Posix_Comm_Port, WaitsRestOnALineGoneOrNot) {
  struct Case {
    const char* what;
    std::optional<Loss> loss;
    bool asks_the_port;
  };
  const Case cases[] = {
      {"live line, reply wait", std::nullopt, true},
      {"live line, pause", std::nullopt, false},
      {"other end closed, reply wait", Loss::Other_End_Closed, true},
      {"other end closed, pause", Loss::Other_End_Closed, false},
      {"hung up, reply wait", Loss::Hung_Up, true},
      {"hung up, pause", Loss::Hung_Up, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pty_Port line;
    Pty& pty = line.pty;
    Posix_Comm_Port& port = line.port;
    ASSERT_TRUE(pty.Ok());
    ASSERT_TRUE(line.Open_Held());
    ASSERT_TRUE(port.Output(std::string(300, 'w')));
    if (c.loss && !Take_Line_Away(pty, *c.loss)) GTEST_SKIP() << "no TIOCVHANGUP here";
    const double cpu_before = Cpu_Ms();
    test::Elapsed wall;
    while (wall.Ms() < 600) {
      if (c.asks_the_port) {
        port.InBufferCount();
        port.OutBufferCount();
      }
      Qt_Idle(20);
    }
    const double percent = (Cpu_Ms() - cpu_before) * 100.0 / static_cast<double>(wall.Ms());
    std::cout << "[ cpu      ] " << c.what << ": " << percent << " % of " << wall.Ms() << " ms\n";
    ::testing::Test::RecordProperty(c.what, std::to_string(percent));
    EXPECT_LT(percent, 5.0);
    if (c.loss) {
      EXPECT_TRUE(port.Line_Gone());
    }
    port.Close();
  }
}

// A transfer on the real port whose line goes away in one of its waits ends
// within half a second of the loss, as a failed write does, with the one
// message that the adapter or cable is gone: the cable's hold while 200
// bytes are queued, the pause before its end mark, the SYN and ACK waits
// and the IR commander's pause.
TEST(Posix_Comm_Port, TransferEndsAtOnceWhenItsLineGoesAway) {
  enum class Where { Cable_Hold, Cable_End_Pause, Syn_Wait, Ack_Wait, Ir_Pause };
  struct Case {
    const char* what;
    Where where;
  };
  const Case cases[] = {{"cable, output held by XOFF", Where::Cable_Hold},
                        {"cable, pause before the end mark", Where::Cable_End_Pause},
                        {"optical, SYN wait", Where::Syn_Wait},
                        {"optical, ACK wait", Where::Ack_Wait},
                        {"IR commander's pause", Where::Ir_Pause}};
  for (const Loss_Case loss : kLosses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + loss.what);
      Pty_Port line;
      Temp_Dir& dir = line.dir;
      Pty& pty = line.pty;
      Posix_Comm_Port& port = line.port;
      ASSERT_TRUE(pty.Ok());
      test::Qt_Link_Host host;
      System_Clock clock;
      Reply_Timers timers;
      bool abort_requested = false;
      const bool cable = c.where == Where::Cable_Hold || c.where == Where::Cable_End_Pause;
      Send_Plan plan;
      plan.port.number = 1;
      plan.line_bps = 9600;
      plan.method = cable ? Send_Method::Cable : Send_Method::Optical;
      plan.ir_start = c.where == Where::Ir_Pause;
      std::string content;
      const int lines = c.where == Where::Cable_Hold ? 40 : 3;
      for (int i = 0; i < lines; ++i) content += std::string(48, static_cast<char>('a' + i % 26)) + "\r\n";
      plan.work_file = dir.Write("KORVEND.DOW", content);
      Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};

      std::string heard;
      bool xoff_sent = false;
      bool syn_sent = false;
      bool gone = false;
      bool unsupported = false;
      test::Elapsed since_loss(false);
      const auto due = [&] {
        switch (c.where) {
          case Where::Cable_Hold:
            return port.OutBufferCount() >= kStream_Hold_Bytes;
          case Where::Cable_End_Pause:
            return heard.size() >= content.size();
          case Where::Syn_Wait:
            return heard.find(LINK_ENQ) != std::string::npos;
          case Where::Ack_Wait:
            // The request, the data header and the frame of the only block.
            return heard.size() >= LINK_ENQ.size() + LINK_DATA.size() + 7 + content.size() + 3 + 2;
          case Where::Ir_Pause:
            return heard == "@";
        }
        return false;
      };
      host.on_events = [&] {
        if (since_loss.Started()) {
          // Bounded: a transfer that does not notice is cancelled.
          if (since_loss.Ms() > 3000) abort_requested = true;
          return;
        }
        if (unsupported || !port.Is_Open()) return;
        heard += pty.Take();
        if (c.where == Where::Cable_Hold && !xoff_sent) {
          pty.Write("\x13");
          xoff_sent = true;
          return;
        }
        if (c.where == Where::Ack_Wait && !syn_sent && heard.find(LINK_ENQ) != std::string::npos) {
          pty.Write("\x96\x82\x16");
          syn_sent = true;
        }
        if (!due()) return;
        if (!Take_Line_Away(pty, loss.loss)) {
          unsupported = true;
          abort_requested = true;
          return;
        }
        gone = true;
        since_loss.Start();
      };
      const bool sent = Send_File(ctx);
      if (unsupported) GTEST_SKIP() << "no TIOCVHANGUP here";
      ASSERT_TRUE(gone) << "the line was never taken away";
      const std::int64_t took = since_loss.Ms();
      EXPECT_FALSE(sent);
      EXPECT_LT(took, 500);
      EXPECT_FALSE(abort_requested);
      EXPECT_EQ(host.messages,
                std::vector<std::string>{test::Sjis(u8"■通信アダプタまたはケーブルが外れました")});
      EXPECT_FALSE(port.Is_Open());
    }
  }
}

// The low-latency flag of Open and Close on serial flags of the test's own:
// Open sets it only where it was not set and remembers so; Close clears it
// and nothing else; a device that refuses is used as it is.
TEST(Posix_Comm_Port, LowLatencyIsAskedAndPutBackAsFound) {
  const int low = Low_Latency_Flag();
  if (low == 0) GTEST_SKIP() << "no low-latency flag on this system";
  constexpr int kOther = 0x0001;  // a flag of the driver's own, kept throughout
  const struct {
    const char* what;
    int before;
    bool get_refused;
    bool set_refused;
    bool asked;      // what Ask_Low_Latency says
    int after_open;  // the device's flags after it
  } cases[] = {
      {"not set before", kOther, false, false, true, kOther | low},
      {"set before", kOther | low, false, false, false, kOther | low},
      {"no serial flags (a pty)", kOther, true, false, false, kOther},
      {"the change refused (EPERM)", kOther, false, true, false, kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int device = c.before;
    int sets = 0;
    const Serial_Flags_Access access{[&](int& flags) {
                                       if (c.get_refused) return false;
                                       flags = device;
                                       return true;
                                     },
                                     [&](int flags) {
                                       ++sets;
                                       if (c.set_refused) return false;
                                       device = flags;
                                       return true;
                                     }};
    EXPECT_EQ(Ask_Low_Latency(access), c.asked);
    EXPECT_EQ(device, c.after_open);
    if (c.asked) Put_Back_Low_Latency(access);  // as Close does
    EXPECT_EQ(device, c.asked ? c.before : c.after_open);
    EXPECT_LE(sets, c.asked ? 2 : 1);
  }
}

// A pty has no serial flags: asked for low latency, it stays as it is, and
// the port opens on it all the same.
TEST_F(Posix_Comm_Port_On_Pty, LowLatencyRefusedByAPtyIsNoFailure) {
  const int fd = ::open(pty.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(Ask_Low_Latency(Serial_Flags_Of(fd)));
  ::close(fd);
  ASSERT_TRUE(Open("9600,n,8,1", 0));
  EXPECT_TRUE(port.Is_Open());
  port.Close();
  EXPECT_FALSE(port.Is_Open());
}

}  // namespace
}  // namespace korvend
