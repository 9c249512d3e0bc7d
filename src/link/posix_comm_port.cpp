#include "link/posix_comm_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include "base/platform.h"
#include "link/line_events.h"
#include "link/port_core.h"
#include "link/port_names.h"
#include "link/setup.h"

namespace korvend {
namespace {

// How often the line is looked at while the window waits (Qt_Idle; the
// looks of InBufferCount and OutBufferCount come at most every
// kLine_Check_Ms).
constexpr std::int64_t kLine_Timer_Ms = 100;
// How long a device whose line is gone, but which the system has not hung
// up yet, is given for the hang-up before it is closed anyway.
constexpr int kHang_Up_Wait_Ms = 400;
// The longest single wait of Close's drain between two pushes.
constexpr int kDrain_Step_Ms = 10;

// The fault of an errno from opening a device or asking it as a terminal.
Port_Fault Fault_Of(int error) {
  switch (error) {
    case ENOENT:  // no such device, or a link to one that is gone
    case ENOTDIR:
    case ELOOP:
    case ENXIO:  // a device node with no hardware behind it
    case ENODEV:
      return Port_Fault::Not_Found;
    case EACCES:
    case EPERM:
      return Port_Fault::Permission;
    case EBUSY:  // another holder keeps it exclusive
      return Port_Fault::Busy;
    case ENOTTY:
    case EISDIR:
      return Port_Fault::Not_Serial;
    default:
      return Port_Fault::System;
  }
}

// True for the errors of a read or write that mean the device is gone: an
// adapter unplugged (ENODEV, ENXIO), a line hung up or in error (EIO).
bool Means_Gone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// The termios speed of `bps`; nothing for a speed that has none.
bool Speed_Of(long bps, speed_t& speed) {
  struct Entry {
    long bps;
    speed_t speed;
  };
  static constexpr Entry kTable[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
      {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400},
  };
  for (const Entry& e : kTable) {
    if (e.bps == bps) {
      speed = e.speed;
      return true;
    }
  }
  return false;
}

// Fills in, for a refused permission on `device`, the group that owns it,
// the user this program runs as, and whether the group's list names that
// user already (a membership that takes effect only at the next login).
// What cannot be found stays empty.
void Note_Permission(const std::string& device, Port_Error& error) {
  if (const passwd* self = ::getpwuid(::geteuid())) {
    error.user = self->pw_name;
  } else if (const char* name = std::getenv("USER")) {
    error.user = name;
  }
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return;
  const group* owner = ::getgrgid(info.st_gid);
  if (!owner) return;
  error.group = owner->gr_name;
  if (error.user.empty()) return;
  for (char** member = owner->gr_mem; member && *member; ++member) {
    if (error.user == *member) error.member = true;
  }
}

// Sets every termios flag of the open device, so that nothing an earlier
// program left there is inherited: the speed, raw input and output, no echo,
// no CR/NL mapping, no stripping, breaks ignored, XON/XOFF (VSTART 11, VSTOP
// 13) only with handshaking 1 and never IXANY (only XON releases a held
// line), and with parity the bytes with a parity or framing error dropped
// (INPCK with IGNPAR), so that they are never taken as reply bytes. A line
// left stopped by an XOFF starts released. False with errno when the device
// refuses.
bool Set_Line_Flags(int fd, const Line_Params& format, speed_t speed, int handshaking) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  tio.c_iflag = IGNBRK;
  if (handshaking == 1) tio.c_iflag |= IXON | IXOFF;
  if (format.parity != 'n') tio.c_iflag |= INPCK | IGNPAR;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cflag = CREAD | CLOCAL | HUPCL;
  switch (format.data_bits) {
    case 5:
      tio.c_cflag |= CS5;
      break;
    case 6:
      tio.c_cflag |= CS6;
      break;
    case 7:
      tio.c_cflag |= CS7;
      break;
    default:
      tio.c_cflag |= CS8;
      break;
  }
  if (format.parity != 'n') tio.c_cflag |= PARENB;
  if (format.parity == 'o' || format.parity == 'm') tio.c_cflag |= PARODD;
#ifdef CMSPAR
  if (format.parity == 'm' || format.parity == 's') tio.c_cflag |= CMSPAR;
#endif
  if (format.stop_bits == 2) tio.c_cflag |= CSTOPB;
  if (handshaking == 2) tio.c_cflag |= CRTSCTS;
  for (cc_t& c : tio.c_cc) c = 0;  // every special character off
  tio.c_cc[VSTART] = static_cast<cc_t>(kXon_Char);
  tio.c_cc[VSTOP] = static_cast<cc_t>(kXoff_Char);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
  // An XOFF that stalled an earlier use of the line would hold this one from
  // its start: the system restarts a line stopped so when IXON goes off, so
  // IXON is set only in a second step.
  if (handshaking == 1) {
    termios released = tio;
    released.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (::tcsetattr(fd, TCSANOW, &released) != 0) return false;
  }
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// A descriptor closed when it goes out of scope, unless it is released.
struct Owned_Fd {
  int fd = -1;
  ~Owned_Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

}  // namespace

struct Posix_Comm_Port::Impl {
  enum class Watch { None, Counters, Modem_Lines };

  Impl(Posix_Comm_Port& owner_, std::string dir) : owner(owner_), settings_dir(std::move(dir)) {}

  // True when the device reports a hang-up or an error condition (a hung-up
  // tty is always readable, and a read there gives 0 bytes).
  bool Hung_Up() const {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // Takes in what has arrived, up to kPort_Queue_Bytes held; what is beyond
  // waits in the driver. A device in error or hung up is gone.
  void Pull() {
    while (fd >= 0 && !line_gone && input.size() < static_cast<std::size_t>(kPort_Queue_Bytes)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return;
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        line_gone = true;
        return;
      }
      char buffer[kPort_Queue_Bytes];
      const std::size_t room = static_cast<std::size_t>(kPort_Queue_Bytes) - input.size();
      const ssize_t n = ::read(fd, buffer, room);
      if (n > 0) {
        input.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && Means_Gone(errno)) line_gone = true;
      return;
    }
  }

  // Hands the driver as much of the queued output as it takes now. A write
  // that fails for any reason but a full or stopped line (XOFF) means the
  // line is gone.
  void Push() {
    while (fd >= 0 && !line_gone && !output.empty()) {
      const ssize_t n = ::write(fd, output.data(), output.size());
      if (n > 0) {
        output.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      line_gone = true;
      return;
    }
  }

  // Bytes in the driver's transmit queue, beneath the port's own.
  int Driver_Queue() const {
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
    return queued;
  }

  int Queued() const { return static_cast<int>(output.size()) + Driver_Queue(); }

  // Lets go of the device: what was read stays readable, the exclusive hold
  // and the lock end, the line settings of before go back (unless the line
  // is gone) and the device is closed. With `discard` the queued output is
  // thrown away first (a driver's close would wait for it, up to 30 s on a
  // USB adapter that is gone; on a pty the flush also drops what the other
  // end has not read yet, so a normal close never does it).
  void Let_Go(bool discard) {
    if (fd < 0) return;
    Open_On_Thread<Impl>::Remove(this);
    if (discard) {
      output.clear();
      ::tcflush(fd, TCOFLUSH);
    }
    // A USB adapter pulled out fails our writes before the kernel has hung
    // its tty up. A close in that moment waits in the driver for the bytes
    // of its transfers in flight, which no flush removes, for the tty's whole
    // closing wait (30 s), and the unplug itself waits behind that close. Once
    // hung up, the close returns at once: so a gone line waits for the
    // hang-up first (a poll for no events wakes only on it), a short while.
    // When the hang-up is late (a slow or busy machine), the last close is
    // left to a thread of its own: the port's own close then is not the last
    // one and returns at once, and the wait, however long, holds nobody.
    int last_close = -1;
    if (line_gone) {
      pollfd hang_up{fd, 0, 0};
      if (::poll(&hang_up, 1, kHang_Up_Wait_Ms) == 0) last_close = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    } else {
      if (low_latency_set) Put_Back_Low_Latency(Serial_Flags_Of(fd));
      ::tcsetattr(fd, TCSANOW, &saved);
    }
    low_latency_set = false;
    if (::ioctl(fd, TIOCNXCL) != 0) {
      // A hung-up open refuses every request, and the device would stay
      // exclusive for as long as another holder keeps it open. A fresh open
      // can end the hold where the system lets us (root).
      const int again = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (again >= 0) {
        ::ioctl(again, TIOCNXCL);
        ::close(again);
      }
    }
    // Unlocked now: a descriptor handed to the closing thread shares the lock.
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
    if (last_close >= 0) {
      try {
        std::thread([last_close] { ::close(last_close); }).detach();
      } catch (const std::system_error&) {
        ::close(last_close);
      }
    }
  }

  // A gone line is let go at the first call of ours after it was found.
  void Settle() {
    if (line_gone) Let_Go(true);
  }

  // Looks at the device now (a zero-time poll).
  bool Gone() {
    if (!held) return false;
    if (!line_gone && Hung_Up()) line_gone = true;
    Settle();
    return line_gone;
  }

  void Start_Watch() {
    watch = Watch::None;
#if defined(__linux__) && defined(TIOCGICOUNT)
    if (Read_Counters(fd, counters)) {
      watch = Watch::Counters;
      return;
    }
#endif
    if (Read_Modem_Lines(fd, lines)) watch = Watch::Modem_Lines;
  }

#if defined(__linux__) && defined(TIOCGICOUNT)
  static bool Read_Counters(int fd, Line_Counters& out) {
    serial_icounter_struct count{};
    if (::ioctl(fd, TIOCGICOUNT, &count) != 0) return false;
    out.brk = static_cast<std::uint32_t>(count.brk);
    out.frame = static_cast<std::uint32_t>(count.frame);
    out.overrun = static_cast<std::uint32_t>(count.overrun);
    out.buf_overrun = static_cast<std::uint32_t>(count.buf_overrun);
    out.parity = static_cast<std::uint32_t>(count.parity);
    out.cts = static_cast<std::uint32_t>(count.cts);
    out.dsr = static_cast<std::uint32_t>(count.dsr);
    out.dcd = static_cast<std::uint32_t>(count.dcd);
    out.rng = static_cast<std::uint32_t>(count.rng);
    return true;
  }
#endif

  static bool Read_Modem_Lines(int fd, Modem_Lines& out) {
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) return false;
    out.cts = (bits & TIOCM_CTS) != 0;
    out.dsr = (bits & TIOCM_DSR) != 0;
    out.cd = (bits & TIOCM_CD) != 0;
    out.ring = (bits & TIOCM_RI) != 0;
    return true;
  }

  void Check_Soon() {
    if (os::Monotonic_Ms() - last_check < kLine_Check_Ms) return;
    owner.Check_Line();
  }

  void Deliver() { events.Deliver(owner.OnComm); }


  Posix_Comm_Port& owner;
  std::string settings_dir;
  int fd = -1;              // the open device; -1 when let go
  termios saved{};          // the line settings found at the open
  bool low_latency_set = false;  // the open set the driver's low-latency flag
  Line_Params format;
  std::string device;       // the system path of the open device
  bool held = false;        // open, as the caller sees it (Open to Close)
  bool line_gone = false;   // the device went away; let go once found
  std::string input;        // read from the device, not yet handed out
  std::string output;       // queued, not yet taken by the driver
  std::int64_t last_check = 0;
  Watch watch = Watch::None;
  Line_Counters counters;
  Modem_Lines lines;
  Line_Event_Queue events;
};

Serial_Flags_Access Serial_Flags_Of(int fd) {
#if defined(__linux__) && defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
  // The set reads the whole structure again: only the flags change.
  return {[fd](int& flags) {
            serial_struct serial{};
            if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
            flags = serial.flags;
            return true;
          },
          [fd](int flags) {
            serial_struct serial{};
            if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
            serial.flags = flags;
            return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
          }};
#else
  (void)fd;
  return {[](int&) { return false; }, [](int) { return false; }};
#endif
}

int Low_Latency_Flag() {
#if defined(__linux__) && defined(ASYNC_LOW_LATENCY)
  return ASYNC_LOW_LATENCY;
#else
  return 0;
#endif
}

bool Ask_Low_Latency(const Serial_Flags_Access& access) {
  const int low = Low_Latency_Flag();
  int flags = 0;
  if (low == 0 || !access.get(flags) || (flags & low) != 0) return false;
  return access.set(flags | low);
}

void Put_Back_Low_Latency(const Serial_Flags_Access& access) {
  const int low = Low_Latency_Flag();
  int flags = 0;
  if (low != 0 && access.get(flags) && (flags & low) != 0) access.set(flags & ~low);
}

Posix_Comm_Port::Posix_Comm_Port(std::string settings_dir)
    : d_(std::make_unique<Impl>(*this, std::move(settings_dir))) {}

Posix_Comm_Port::~Posix_Comm_Port() { Close(); }

std::string Posix_Comm_Port::Device_Path(int port_number) const {
  return Com_Device_Path(d_->settings_dir, port_number);
}

bool Posix_Comm_Port::Open_Device(const Line_Params& format, Port_Error& error) {
  const std::string device = Device.empty() ? Device_Path(CommPort) : Device;
  error.device = device;
  const auto fail = [&](Port_Fault fault, int code) {
    error.fault = fault;
    error.system_code = code;
    if (fault == Port_Fault::Permission) Note_Permission(device, error);
    return false;
  };
  speed_t speed{};
  if (!Speed_Of(format.bps, speed)) return fail(Port_Fault::Line_Settings, EINVAL);

  // Non-blocking from the start: a device that waits for its carrier would
  // hold the open, and no read or write here may wait.
  Owned_Fd port;
  port.fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // EBUSY: another open keeps the device exclusive (TIOCEXCL). Whether that
  // holder lives cannot be told without a descriptor, which the system gives
  // only to root: it is in use.
  if (port.fd < 0) return fail(Fault_Of(errno), errno);
  if (!::isatty(port.fd)) return fail(Port_Fault::Not_Serial, ENOTTY);

  // Every open of ours holds the device's lock (flock) as long as it holds
  // the exclusive flag: a lock held means a live holder, since the system
  // ends the lock with the last descriptor of a holder that dies, where the
  // flag stays as long as anybody keeps the device open. Another holder's
  // flag with nobody's lock is left over: ended here and taken over. (Only
  // root gets this far past the flag of another holder.)
  if (::flock(port.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fail(Port_Fault::Busy, EBUSY);
#ifdef TIOCGEXCL
  int exclusive = 0;
  if (::ioctl(port.fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) ::ioctl(port.fd, TIOCNXCL);
#endif
  // Ours alone while we use it: other programs' opens fail with EBUSY.
  ::ioctl(port.fd, TIOCEXCL);

  termios before{};
  if (::tcgetattr(port.fd, &before) != 0) {
    const int code = errno;
    ::ioctl(port.fd, TIOCNXCL);
    return fail(Fault_Of(code) == Port_Fault::Not_Serial ? Port_Fault::Not_Serial : Port_Fault::System, code);
  }
  if (!Set_Line_Flags(port.fd, format, speed, Handshaking)) {
    const int code = errno;
    ::tcsetattr(port.fd, TCSANOW, &before);
    ::ioctl(port.fd, TIOCNXCL);
    return fail(Port_Fault::Line_Settings, code);
  }
  // RTS is raised while the port is open; under hardware handshaking the
  // driver owns it. A device without modem lines (a pty) refuses: no failure.
  if (Handshaking != 2) {
    const int rts = TIOCM_RTS;
    ::ioctl(port.fd, TIOCMBIS, &rts);
  }

  const bool low_latency = Ask_Low_Latency(Serial_Flags_Of(port.fd));

  Impl& d = *d_;
  d.fd = port.Release();
  d.saved = before;
  d.low_latency_set = low_latency;
  d.format = format;
  d.device = device;
  d.line_gone = false;
  d.held = true;
  d.input.clear();
  d.output.clear();
  d.events.Clear();
  d.Start_Watch();
  d.last_check = os::Monotonic_Ms();
  Open_On_Thread<Impl>::Add(d_.get());
  return true;
}

void Posix_Comm_Port::Close() {
  Impl& d = *d_;
  if (!d.held) return;
  d.held = false;
  d.events.Clear();
  if (d.fd >= 0 && !d.line_gone) {
    // The queued output leaves first, for at most the line's time for it.
    const auto budget = static_cast<std::int64_t>(Drain_Wait_Ms(static_cast<std::uint64_t>(d.Queued()), d.format));
    const std::int64_t start = os::Monotonic_Ms();
    for (;;) {
      d.Push();
      if (d.line_gone || d.Queued() == 0) break;
      const std::int64_t left = budget - (os::Monotonic_Ms() - start);
      if (left <= 0) break;
      pollfd p{d.fd, static_cast<short>(d.output.empty() ? 0 : POLLOUT), 0};
      if (::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, kDrain_Step_Ms))) > 0 &&
          (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        d.line_gone = true;
    }
  }
  // What the line did not take in time would keep the device's close
  // waiting in the driver; so would the output of a line that went away.
  d.Let_Go(d.line_gone || d.Queued() > 0);
  d.line_gone = false;
  d.input.clear();
  d.output.clear();
}

void Posix_Comm_Port::Discard_Output() {
  Impl& d = *d_;
  d.output.clear();
  if (d.fd >= 0) ::tcflush(d.fd, TCOFLUSH);
}

bool Posix_Comm_Port::Is_Open() const { return d_->held; }

bool Posix_Comm_Port::Line_Gone() { return d_->Gone(); }

std::string Posix_Comm_Port::Input() {
  Impl& d = *d_;
  if (!d.held) return {};
  if (d.input.empty() || InputLen <= 0) d.Pull();
  d.Settle();
  std::string bytes = Take_Input(d.input, InputLen);
  d.Deliver();
  return bytes;
}

bool Posix_Comm_Port::Output(std::string_view bytes) {
  Impl& d = *d_;
  d.Settle();
  if (d.fd < 0 || d.line_gone) return false;
  if (Overfills(d.output.size(), bytes.size())) d.events.Push(comm_event::kTx_Full);
  d.output.append(bytes);
  d.Push();
  d.Settle();
  d.Deliver();
  return !d.line_gone;
}

int Posix_Comm_Port::InBufferCount() {
  Impl& d = *d_;
  if (!d.held) return 0;
  d.Check_Soon();
  d.Push();
  d.Pull();
  d.Settle();
  return static_cast<int>(d.input.size());
}

int Posix_Comm_Port::OutBufferCount() {
  Impl& d = *d_;
  if (!d.held) return 0;
  d.Check_Soon();
  d.Push();
  d.Settle();
  if (d.fd < 0) return 0;  // let go: what was queued is lost
  return d.Queued();
}

void Posix_Comm_Port::Check_Line() {
  Impl& d = *d_;
  d.last_check = os::Monotonic_Ms();
  // A hang-up is noticed here too, so that a window that waits while nobody
  // asks the port does not watch a dead device for long.
  if (d.held && !d.line_gone && d.Hung_Up()) d.line_gone = true;
  d.Settle();
  if (d.fd < 0) return;
  std::vector<int> events;
  switch (d.watch) {
    case Impl::Watch::None:
      break;
    case Impl::Watch::Counters: {
#if defined(__linux__) && defined(TIOCGICOUNT)
      Line_Counters now;
      if (!Impl::Read_Counters(d.fd, now)) {
        d.watch = Impl::Watch::None;
        break;
      }
      events = Counter_Events(d.counters, now);
      d.counters = now;
#endif
      break;
    }
    case Impl::Watch::Modem_Lines: {
      Modem_Lines now;
      if (!Impl::Read_Modem_Lines(d.fd, now)) {
        d.watch = Impl::Watch::None;
        break;
      }
      events = Modem_Line_Events(d.lines, now);
      d.lines = now;
      break;
    }
  }
  for (int code : events) d.events.Push(code);
  d.Deliver();
}

std::vector<Posix_Comm_Port::Port_Wait> Posix_Comm_Port::Waits() {
  // A look may let a port go, which takes it off the list: a copy is walked.
  const std::vector<Impl*> ports = Open_On_Thread<Impl>::List();
  for (Impl* port : ports) {
    if (os::Monotonic_Ms() - port->last_check >= kLine_Timer_Ms) port->owner.Check_Line();
  }
  std::vector<Port_Wait> waits;
  for (const Impl* port : Open_On_Thread<Impl>::List()) {
    const bool read = port->input.size() < static_cast<std::size_t>(kPort_Queue_Bytes);
    const bool write = !port->output.empty();
    if (read || write) waits.push_back({port->fd, read, write});
  }
  return waits;
}

void Posix_Comm_Port::Take_Arrived() {
  const std::vector<Impl*> ports = Open_On_Thread<Impl>::List();
  for (Impl* port : ports) {
    port->Push();
    port->Pull();
    port->Settle();
  }
}

}  // namespace korvend
