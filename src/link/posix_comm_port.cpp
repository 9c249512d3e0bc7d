#include "link/posix_comm_port.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QStringEncoder>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include "base/files.h"
#include "link/line_events.h"
#include "link/port_core.h"
#include "link/port_names.h"
#include "link/setup.h"

namespace korvend {
namespace {

// How often the line is looked at while an event loop runs (the looks of
// InBufferCount and OutBufferCount come at most every kLine_Check_Ms).
constexpr int kLine_Timer_Ms = 100;
// How long a device whose line is gone, but which the system has not hung
// up yet, is given for the hang-up before it is closed anyway.
constexpr int kHang_Up_Wait_Ms = 400;

QSerialPort::Parity Qt_Parity(char parity) {
  switch (parity) {
    case 'o':
      return QSerialPort::OddParity;
    case 'e':
      return QSerialPort::EvenParity;
    case 'm':
      return QSerialPort::MarkParity;
    case 's':
      return QSerialPort::SpaceParity;
    default:
      return QSerialPort::NoParity;
  }
}

QSerialPort::FlowControl Qt_Flow(int handshaking) {
  switch (handshaking) {
    case 1:
      return QSerialPort::SoftwareControl;
    case 2:
      return QSerialPort::HardwareControl;
    default:
      return QSerialPort::NoFlowControl;
  }
}

// True for the open failures that mean "this port cannot be used".
bool Means_Unavailable(int error) {
  switch (error) {
    case ENOENT:  // no such device, or a link to one that is gone
    case ENOTDIR:
    case ELOOP:
    case ENXIO:  // a device node with no hardware behind it
    case ENODEV:
    case EACCES:  // no permission
    case EPERM:
    case EBUSY:   // held by another program (exclusive open)
    case ENOTTY:  // not a terminal
    case EISDIR:
      return true;
    default:
      return false;
  }
}

// A system text (in the locale's encoding) in the program's encoding, CP932;
// what CP932 cannot hold becomes "?".
std::string Program_Text(const QString& text) {
  QStringEncoder encoder("windows-31j");
  if (encoder.isValid()) {
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError()) return bytes.toStdString();
  }
  std::string out;
  for (const QChar c : text) out.push_back(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
  return out;
}

// "<device>: <reason>" in CP932; for a refused permission the reason names
// the group that owns the device, since joining it is the usual cure.
std::string Failure_Detail(const std::string& device, const QString& reason, int error = 0) {
  QString text = QFile::decodeName(QByteArray::fromStdString(device)) + QStringLiteral(": ") + reason;
  struct stat info {};
  if ((error == EACCES || error == EPERM) && ::stat(device.c_str(), &info) == 0) {
    if (const group* owner = ::getgrgid(info.st_gid))
      text += QStringLiteral(" (group ") + QString::fromLocal8Bit(owner->gr_name) + QStringLiteral(")");
  }
  return Program_Text(text);
}

std::string Errno_Detail(const std::string& device, int error) {
  QString reason = QString::fromLocal8Bit(std::strerror(error));
  // The system's text for ENOTTY speaks of an ioctl; say what it means here.
  if (error == ENOTTY) reason += QStringLiteral(" (not a serial device)");
  return Failure_Detail(device, reason, error);
}

// True for the errors of a read or write that mean the device is gone: an
// adapter unplugged (ENODEV, ENXIO), a line hung up or in error (EIO).
bool Means_Gone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

// Why `device` does not open as a terminal, found by opening it as the port
// does: the errno, ENOTTY for something that is no terminal, 0 when it opens.
int Open_Error(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::isatty(fd) ? 0 : ENOTTY;
  ::close(fd);
  return error;
}

// Sets every termios flag of the open device, so that nothing an earlier
// program left there is inherited: raw input and output, no echo, no CR/NL
// mapping, no stripping, breaks ignored, XON/XOFF (VSTART 11, VSTOP 13) only
// with handshaking 1 and never IXANY (only XON releases a held line), and
// with parity the bytes with a parity or framing error dropped (INPCK with
// IGNPAR), so that they are never taken as reply bytes. The speed stays as
// QSerialPort set it. False when the device refuses.
bool Set_Line_Flags(int fd, const Line_Params& format, int handshaking) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  tio.c_iflag = IGNBRK;
  if (handshaking == 1) tio.c_iflag |= IXON | IXOFF;
  if (format.parity != 'n') tio.c_iflag |= INPCK | IGNPAR;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
#ifdef CBAUD
  tcflag_t speed_bits = CBAUD;
#ifdef CIBAUD
  speed_bits |= CIBAUD;
#endif
  tio.c_cflag &= speed_bits;
#else
  tio.c_cflag = 0;
#endif
  tio.c_cflag |= CREAD | CLOCAL | HUPCL;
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
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

struct Posix_Comm_Port::Impl {
  enum class Watch { None, Counters, Modem_Lines };

  explicit Impl(Posix_Comm_Port& owner_, std::string dir) : owner(owner_), settings_dir(std::move(dir)) {
    // Qt also reports a write that the device would not take yet (EAGAIN)
    // as an error; only a hang-up, an error state of the device or an error
    // that means it is gone (Qt signals right after the failed call, with
    // its errno) means the line is gone. The port is let go later, outside
    // Qt's own handling of the device.
    QObject::connect(&port, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
      const int system_error = errno;
      const bool io_error = error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                            error == QSerialPort::ResourceError;
      if (!io_error || line_gone || !(Means_Gone(system_error) || Hung_Up())) return;
      line_gone = true;
      // Found by Qt's watch in an event loop: let go as soon as the loop has
      // left Qt's handling, even when no call of ours follows.
      QMetaObject::invokeMethod(
          &line_timer, [this] { Settle(); }, Qt::QueuedConnection);
    });
    QObject::connect(&line_timer, &QTimer::timeout, [this] { owner.Check_Line(); });
  }

  // True when the device reports a hang-up or an error condition (a hung-up
  // tty is always readable, and a read there gives 0 bytes).
  bool Hung_Up() const {
    if (!port.isOpen()) return false;
    pollfd fd{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // Lets go of the device: what it still holds for us to read is kept, the
  // exclusive hold ends and the device is closed. With `discard` the queued
  // output is thrown away first (a driver's close would wait for it, up to
  // 30 s on a USB adapter that is gone; on a pty the flush also drops what
  // the other end has not read yet, so a normal close never does it). Qt
  // then no longer watches the device: a hung-up one never stops being
  // readable, and an event loop watching it would never rest.
  void Let_Go(bool discard = true) {
    if (!port.isOpen()) return;
    line_timer.stop();
    kept.append(port.readAll().toStdString());
    const int fd = static_cast<int>(port.handle());
    if (discard) {
      port.clear(QSerialPort::Output);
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
    }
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
    port.close();
    port.clearError();
    if (last_close >= 0) std::thread([last_close] { ::close(last_close); }).detach();
  }

  // A gone line is let go at the first call of ours after it was found.
  void Settle() {
    if (line_gone) Let_Go();
  }

  // Looks at the device now (a zero-time poll).
  bool Gone() {
    if (!held) return false;
    if (!line_gone && Hung_Up()) line_gone = true;
    Settle();
    return line_gone;
  }

  // Bytes in the driver's transmit queue, beneath Qt's buffer.
  int Driver_Queue() const {
    int queued = 0;
    if (::ioctl(static_cast<int>(port.handle()), TIOCOUTQ, &queued) != 0) return 0;
    return queued;
  }

  // Lets Qt move bytes between its buffers and the device without waiting.
  void Pull() {
    if (line_gone) return;
    port.waitForReadyRead(0);
  }
  void Push() {
    if (line_gone || port.bytesToWrite() == 0) return;
    port.waitForBytesWritten(0);
  }

  void Start_Watch() {
    const int fd = static_cast<int>(port.handle());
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
    if (since_check.isValid() && since_check.elapsed() < kLine_Check_Ms) return;
    owner.Check_Line();
  }

  void Deliver() { events.Deliver(owner.OnComm); }

  Posix_Comm_Port& owner;
  std::string settings_dir;
  QSerialPort port;
  QTimer line_timer;
  QElapsedTimer since_check;
  Line_Params format;
  std::string device;      // the system path of the open device
  bool held = false;       // open, as the caller sees it (Open to Close)
  bool line_gone = false;  // the device went away; let go once found
  std::string kept;        // bytes read before the device was let go
  Watch watch = Watch::None;
  Line_Counters counters;
  Modem_Lines lines;
  Line_Event_Queue events;
};

Posix_Comm_Port::Posix_Comm_Port(std::string settings_dir)
    : d_(std::make_unique<Impl>(*this, std::move(settings_dir))) {}

Posix_Comm_Port::~Posix_Comm_Port() { Close(); }

std::string Posix_Comm_Port::Device_Path(int port_number) const {
  return Com_Device_Path(d_->settings_dir, port_number);
}

bool Posix_Comm_Port::Open(Port_Failure* why, std::string* detail) {
  const auto fail = [&](Port_Failure failure, const std::string& text) {
    return Fail_Open(why, detail, failure, text);
  };
  if (why) *why = Port_Failure::None;
  std::string problem;
  const auto format = Check_Open(*this, problem);
  if (!format) return fail(Port_Failure::Other, problem);

  const std::string device = Device.empty() ? Device_Path(CommPort) : Device;
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) {
    const int error = errno;
    return fail(Means_Unavailable(error) ? Port_Failure::Unavailable : Port_Failure::Other,
                Errno_Detail(device, error));
  }

  // A device that another holder keeps exclusive (TIOCEXCL) is in use, even
  // for root, whom the system lets open it all the same. Looked at on an
  // open of our own that writes nothing and is held until QSerialPort has
  // opened, so that its close is never the device's last (no hang-up).
  struct Probe {
    int fd = -1;
    ~Probe() {
      if (fd >= 0) ::close(fd);
    }
  } probe;
  probe.fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
#ifdef TIOCGEXCL
  int exclusive = 0;
  if (probe.fd >= 0 && ::ioctl(probe.fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
    return fail(Port_Failure::Unavailable, Errno_Detail(device, EBUSY));
#endif

  QSerialPort& port = d_->port;
  port.setPortName(QFile::decodeName(QByteArray::fromStdString(device)));
  port.setBaudRate(static_cast<qint32>(format->bps));
  port.setDataBits(static_cast<QSerialPort::DataBits>(format->data_bits));
  port.setParity(Qt_Parity(format->parity));
  port.setStopBits(format->stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  port.setFlowControl(Qt_Flow(Handshaking));
  port.setReadBufferSize(kPort_Queue_Bytes);
  d_->line_gone = false;
  if (!port.open(QIODevice::ReadWrite)) {
    const auto error = port.error();
    const QString qt_text = port.errorString();
    port.clearError();
    // QSerialPort folds several system errors into one of its own; the errno
    // of a plain open tells them apart. A device that opens that way was
    // refused by QSerialPort itself: its lock is held by another program, or
    // the line settings do not suit it.
    const int open_error = Open_Error(device);
    if (open_error != 0) {
      return fail(Means_Unavailable(open_error) ? Port_Failure::Unavailable : Port_Failure::Other,
                  Errno_Detail(device, open_error));
    }
    const bool unavailable =
        error == QSerialPort::DeviceNotFoundError || error == QSerialPort::PermissionError;
    return fail(unavailable ? Port_Failure::Unavailable : Port_Failure::Other,
                Failure_Detail(device, qt_text));
  }
  d_->format = *format;
  d_->device = device;
  // Ours alone while we use it: other programs' opens fail with EBUSY.
  ::ioctl(static_cast<int>(port.handle()), TIOCEXCL);

  // RTS is raised while the port is open; under hardware handshaking the
  // driver owns it. A device without modem lines refuses: no failure.
  if (Handshaking != 2) port.setRequestToSend(true);
  port.clearError();

  if (!Set_Line_Flags(static_cast<int>(port.handle()), *format, Handshaking)) {
    const int error = errno;
    ::ioctl(static_cast<int>(port.handle()), TIOCNXCL);
    port.close();
    port.clearError();
    return fail(Port_Failure::Other, Errno_Detail(device, error));
  }
  d_->line_gone = false;
  d_->held = true;
  d_->kept.clear();
  d_->events.Clear();
  d_->Start_Watch();
  d_->since_check.start();
  if (QCoreApplication::instance()) d_->line_timer.start(kLine_Timer_Ms);
  return true;
}

void Posix_Comm_Port::Close() {
  QSerialPort& port = d_->port;
  if (!d_->held) return;
  d_->held = false;
  d_->kept.clear();
  d_->events.Clear();
  if (!port.isOpen()) {  // let go when its line went away
    d_->line_gone = false;
    return;
  }
  d_->line_timer.stop();
  if (!d_->line_gone) {
    const qint64 queued = port.bytesToWrite() + d_->Driver_Queue();
    const auto budget = static_cast<qint64>(Drain_Wait_Ms(static_cast<std::uint64_t>(queued), d_->format));
    QElapsedTimer spent;
    spent.start();
    while (port.bytesToWrite() > 0 && !d_->line_gone && spent.elapsed() < budget) {
      port.waitForBytesWritten(static_cast<int>(budget - spent.elapsed()));
    }
    while (!d_->line_gone && d_->Driver_Queue() > 0 && spent.elapsed() < budget) ::usleep(2000);
  }
  // What the line did not take in time would keep the device's close
  // waiting in the driver; so would the output of a line that went away.
  d_->Let_Go(d_->line_gone || port.bytesToWrite() > 0 || d_->Driver_Queue() > 0);
  d_->line_gone = false;
}

void Posix_Comm_Port::Discard_Output() {
  QSerialPort& port = d_->port;
  if (!port.isOpen()) return;
  // Qt's write buffer and the driver's queue (tcflush) both.
  port.clear(QSerialPort::Output);
  ::tcflush(static_cast<int>(port.handle()), TCOFLUSH);
  port.clearError();
}

bool Posix_Comm_Port::Is_Open() const { return d_->held; }

bool Posix_Comm_Port::Line_Gone() { return d_->Gone(); }

std::string Posix_Comm_Port::Input() {
  QSerialPort& port = d_->port;
  if (!d_->held) return {};
  d_->Settle();
  if (!d_->kept.empty()) return Take_Input(d_->kept, InputLen);
  if (!port.isOpen()) return {};
  if (port.bytesAvailable() == 0) d_->Pull();
  const qint64 count = InputLen > 0 ? InputLen : port.bytesAvailable();
  const QByteArray bytes = port.read(count);
  d_->Deliver();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool Posix_Comm_Port::Output(std::string_view bytes) {
  QSerialPort& port = d_->port;
  d_->Settle();
  if (!port.isOpen() || d_->line_gone) return false;
  if (Overfills(static_cast<std::uint64_t>(port.bytesToWrite()), bytes.size())) {
    d_->events.Push(comm_event::kTx_Full);
  }
  const qint64 taken = port.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (taken != static_cast<qint64>(bytes.size())) d_->line_gone = true;
  d_->Push();
  d_->Settle();
  d_->Deliver();
  return !d_->line_gone;
}

int Posix_Comm_Port::InBufferCount() {
  QSerialPort& port = d_->port;
  if (!d_->held) return 0;
  d_->Check_Soon();
  d_->Settle();
  if (!port.isOpen()) return static_cast<int>(d_->kept.size());
  if (port.bytesAvailable() == 0 || port.bytesToWrite() > 0) d_->Pull();
  d_->Settle();
  return static_cast<int>(d_->kept.size() + static_cast<std::size_t>(port.bytesAvailable()));
}

int Posix_Comm_Port::OutBufferCount() {
  QSerialPort& port = d_->port;
  if (!d_->held) return 0;
  d_->Check_Soon();
  d_->Push();
  d_->Settle();
  if (!port.isOpen()) return 0;  // let go: what was queued is lost
  return static_cast<int>(port.bytesToWrite()) + d_->Driver_Queue();
}

void Posix_Comm_Port::Check_Line() {
  d_->since_check.start();
  // A hang-up is noticed here too, so that an event loop that runs while
  // nobody asks the port does not watch a dead device for long.
  if (d_->held && !d_->line_gone && d_->Hung_Up()) d_->line_gone = true;
  d_->Settle();
  if (!d_->port.isOpen() || d_->line_gone) return;
  const int fd = static_cast<int>(d_->port.handle());
  std::vector<int> events;
  switch (d_->watch) {
    case Impl::Watch::None:
      break;
    case Impl::Watch::Counters: {
#if defined(__linux__) && defined(TIOCGICOUNT)
      Line_Counters now;
      if (!Impl::Read_Counters(fd, now)) {
        d_->watch = Impl::Watch::None;
        break;
      }
      events = Counter_Events(d_->counters, now);
      d_->counters = now;
#endif
      break;
    }
    case Impl::Watch::Modem_Lines: {
      Modem_Lines now;
      if (!Impl::Read_Modem_Lines(fd, now)) {
        d_->watch = Impl::Watch::None;
        break;
      }
      events = Modem_Line_Events(d_->lines, now);
      d_->lines = now;
      break;
    }
  }
  for (int code : events) d_->events.Push(code);
  d_->Deliver();
}

}  // namespace korvend
