/*
 * Drives a serial port through QSerialPort and asks the driver directly, by poll and ioctl, for
 * hang-ups, queue length and line state. Open applies the settings, takes a first reading of the
 * line and starts a timer. The timer and the two buffer counts lead to Check_Line, which compares
 * a new reading with the last one and queues the differences as event codes; Deliver passes these
 * to OnComm. The flag line_gone is shared by all of this: once set, Output refuses and no more
 * bytes are moved until the next successful Open clears it.
 */
#include "link/qt_comm_port.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include "base/files.h"
#include "link/line_events.h"
#include "link/setup.h"

namespace korvend {
namespace {

// Limits Qt's read buffer, and is the mark above which Output reports kTx_Full; it does not limit
// what Output accepts.
constexpr qint64 kBuffer_Size = 2048;
constexpr int kLine_Timer_Ms = 100;
// Least time between checks made on behalf of callers that poll the buffer counts; the timer's own
// checks ignore it.
constexpr qint64 kLine_Check_Ms = 50;
constexpr qint64 kDrain_Margin_Ms = 250;

// Expects lower-case letters; 'n' and any unknown letter give no parity.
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

}  // namespace

struct Qt_Comm_Port::Impl {
  // How line changes are noticed: by the driver's event counters if it has them, else by comparing
  // modem line levels, else not at all.
  enum class Watch { None, Counters, Modem_Lines };

  explicit Impl(Qt_Comm_Port& owner_, std::string dir) : owner(owner_), settings_dir(std::move(dir)) {
    // Qt also reports a write that the device would not take yet (EAGAIN)
    // as an error; only a hang-up or an error state of the device means the
    // line is gone.
    QObject::connect(&port, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
      const bool io_error = error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                            error == QSerialPort::ResourceError;
      if (io_error && Hung_Up()) line_gone = true;
    });
    QObject::connect(&line_timer, &QTimer::timeout, [this] { owner.Check_Line(); });
  }

  // True when the device reports a hang-up or an error condition.
  bool Hung_Up() const {
    // A closed port has no handle to poll, so it counts as hung up.
    if (!port.isOpen()) return true;
    // The zero time-out makes this a look, not a wait. Hang-up and error bits are reported by poll
    // without being asked for, so only POLLIN is requested.
    pollfd fd{static_cast<int>(port.handle()), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // Bytes in the driver's transmit queue, beneath Qt's buffer.
  int Driver_Queue() const {
    int queued = 0;
    // A device that cannot tell its queue counts as empty, so Close does not spend its time budget
    // on it.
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

  // The reading taken here is the baseline for Check_Line, so only changes after the open become
  // events. Needs an open port.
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
  // The counters are running totals, so a change that came and went between two checks still
  // shows. On failure `out` is left untouched.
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

  // Reads momentary levels: a line that changes and changes back between two checks goes
  // unnoticed.
  static bool Read_Modem_Lines(int fd, Modem_Lines& out) {
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) return false;
    out.cts = (bits & TIOCM_CTS) != 0;
    out.dsr = (bits & TIOCM_DSR) != 0;
    out.cd = (bits & TIOCM_CD) != 0;
    out.ring = (bits & TIOCM_RI) != 0;
    return true;
  }

  // Keeps a tight polling loop from making a system call each time: 30 ms after the last check it
  // does nothing, at 50 ms it checks again.
  void Check_Soon() {
    if (since_check.isValid() && since_check.elapsed() < kLine_Check_Ms) return;
    owner.Check_Line();
  }

  void Deliver() {
    // A handler may call Input or Output, which deliver too. The inner call returns here and the
    // outer loop picks up whatever was added, so handlers do not nest and the order holds.
    if (delivering) return;
    delivering = true;
    while (!events.empty()) {
      const int code = events.front();
      // Removed before the handler runs, since the handler may close the port and so clear the
      // queue.
      events.pop_front();
      if (owner.OnComm) owner.OnComm(code);
    }
    delivering = false;
  }

  Qt_Comm_Port& owner;
  std::string settings_dir;
  QSerialPort port;
  QTimer line_timer;
  QElapsedTimer since_check;
  Line_Format format;
  bool line_gone = false;
  Watch watch = Watch::None;
  Line_Counters counters;
  Modem_Lines lines;
  std::deque<int> events;
  bool delivering = false;
};

Qt_Comm_Port::Qt_Comm_Port(std::string settings_dir)
    : d_(std::make_unique<Impl>(*this, std::move(settings_dir))) {}

Qt_Comm_Port::~Qt_Comm_Port() { Close(); }

// An entry "com<N>" in the settings directory overrides the default device. Without one, numbers
// map to ttyS devices counted from 0: port 1 is /dev/ttyS0.
std::string Qt_Comm_Port::Device_Path(int port_number) const {
  namespace fs = std::filesystem;
  const fs::path link = Native_Path(d_->settings_dir) / ("com" + std::to_string(port_number));
  std::error_code ec;
  // Does not follow the link, so a link whose device is unplugged is still found, and the failure
  // then names that device instead of falling back to a ttyS one.
  const fs::file_status status = fs::symlink_status(link, ec);
  if (!ec && fs::is_symlink(status)) {
    const fs::path resolved = fs::canonical(link, ec);
    if (!ec) return resolved.string();
    fs::path target = fs::read_symlink(link, ec);  // dangling: the device is gone
    if (ec) return link.string();
    // A relative target counts from the link's directory, not from the working directory.
    if (target.is_relative()) target = link.parent_path() / target;
    return target.lexically_normal().string();
  }
  if (!ec && fs::exists(status)) return link.string();
  return "/dev/ttyS" + std::to_string(port_number - 1);
}

// Settings are checked before the device is touched. `why` and `detail` may be null; `detail` is
// written only on failure.
bool Qt_Comm_Port::Open(Port_Failure* why, std::string* detail) {
  const auto fail = [&](Port_Failure failure, const std::string& text) {
    if (why) *why = failure;
    if (detail) *detail = text;
    return false;
  };
  if (why) *why = Port_Failure::None;
  if (Is_Open()) return fail(Port_Failure::Other, "the port is already open");
  const auto format = Parse_Line_Settings(Settings);
  if (!format) return fail(Port_Failure::Other, "unusable line settings \"" + Settings + "\"");
  if (Handshaking < 0 || Handshaking > 2) return fail(Port_Failure::Other, "unusable handshaking");
  if (CommPort < 1) return fail(Port_Failure::Other, "no such port number");

  const std::string device = Device_Path(CommPort);
  struct stat info {};
  // Asking the file system first yields an exact errno for a missing device, before Qt is
  // involved.
  if (::stat(device.c_str(), &info) != 0) {
    const int error = errno;
    const bool missing =
        error == ENOENT || error == ENOTDIR || error == EACCES || error == ENODEV || error == ENXIO;
    return fail(missing ? Port_Failure::Unavailable : Port_Failure::Other,
                device + ": " + std::strerror(error));
  }

  QSerialPort& port = d_->port;
  port.setPortName(QFile::decodeName(QByteArray::fromStdString(device)));
  port.setBaudRate(static_cast<qint32>(format->bps));
  port.setDataBits(static_cast<QSerialPort::DataBits>(format->data_bits));
  port.setParity(Qt_Parity(format->parity));
  port.setStopBits(format->stop_bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  port.setFlowControl(Qt_Flow(Handshaking));
  // With this many bytes unread Qt stops taking more, and the rest waits in the driver.
  port.setReadBufferSize(kBuffer_Size);
  d_->line_gone = false;
  if (!port.open(QIODevice::ReadWrite)) {
    const auto error = port.error();
    const bool unavailable =
        error == QSerialPort::DeviceNotFoundError || error == QSerialPort::PermissionError;
    // The text is copied first because clearError resets it.
    const std::string text = device + ": " + port.errorString().toStdString();
    port.clearError();
    return fail(unavailable ? Port_Failure::Unavailable : Port_Failure::Other, text);
  }
  d_->format = *format;

  // RTS is raised while the port is open; under hardware handshaking the
  // driver owns it. A device without modem lines refuses: no failure.
  if (Handshaking != 2) port.setRequestToSend(true);
  port.clearError();

  const int fd = static_cast<int>(port.handle());
  termios tio{};
  // Sets the XON and XOFF characters explicitly, so that software handshaking does not depend on
  // what the terminal had before.
  if (::tcgetattr(fd, &tio) == 0) {
    tio.c_cc[VSTART] = 0x11;
    tio.c_cc[VSTOP] = 0x13;
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  // Cleared once more, as an error signalled during the setup above may have set it.
  d_->line_gone = false;
  d_->events.clear();
  d_->Start_Watch();
  d_->since_check.start();
  // QTimer needs Qt's event loop. Without an application object, checks come only from the buffer
  // counts and direct calls of Check_Line.
  if (QCoreApplication::instance()) d_->line_timer.start(kLine_Timer_Ms);
  return true;
}

// Gives queued output time to leave before closing, so it can block for the whole budget; a line
// already gone is closed at once.
void Qt_Comm_Port::Close() {
  QSerialPort& port = d_->port;
  if (!port.isOpen()) return;
  d_->line_timer.stop();
  if (!d_->line_gone) {
    const qint64 queued = port.bytesToWrite() + d_->Driver_Queue();
    // Time the queue needs on the line plus a margin. 100 bytes at 9600,o,8,1 take 11 bits each:
    // 100 * 11 * 1000 / 9600 = 114 ms, so 364 ms in all.
    const qint64 budget =
        queued * Bits_Per_Char(d_->format) * 1000 / std::max<long>(d_->format.bps, 1) + kDrain_Margin_Ms;
    QElapsedTimer spent;
    spent.start();
    // Qt's buffer must empty into the driver before the driver's own queue can run dry, hence two
    // loops on one budget.
    while (port.bytesToWrite() > 0 && !d_->line_gone && spent.elapsed() < budget) {
      port.waitForBytesWritten(static_cast<int>(budget - spent.elapsed()));
    }
    while (!d_->line_gone && d_->Driver_Queue() > 0 && spent.elapsed() < budget) ::usleep(2000);
    // What the line did not take in time would keep the device's close
    // waiting in the driver.
    if (port.bytesToWrite() > 0 || d_->Driver_Queue() > 0)
      ::tcflush(static_cast<int>(port.handle()), TCOFLUSH);
  }
  port.close();
  port.clearError();
  d_->events.clear();
}

bool Qt_Comm_Port::Is_Open() const { return d_->port.isOpen(); }

std::string Qt_Comm_Port::Input() {
  QSerialPort& port = d_->port;
  if (!port.isOpen()) return {};
  if (port.bytesAvailable() == 0) d_->Pull();
  // InputLen 0 means everything at hand; with InputLen 1 and five bytes waiting, one is returned
  // and four stay.
  const qint64 count = InputLen > 0 ? InputLen : port.bytesAvailable();
  const QByteArray bytes = port.read(count);
  d_->Deliver();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool Qt_Comm_Port::Output(std::string_view bytes) {
  QSerialPort& port = d_->port;
  if (!port.isOpen() || d_->line_gone) return false;
  // Only reports: with 2000 bytes waiting, 48 more pass quietly and 49 raise the event, but both
  // are still written.
  if (port.bytesToWrite() + static_cast<qint64>(bytes.size()) > kBuffer_Size) {
    d_->events.push_back(comm_event::kTx_Full);
  }
  const qint64 taken = port.write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (taken != static_cast<qint64>(bytes.size())) d_->line_gone = true;
  // Starts sending now instead of at the next event loop turn. An error during it can set
  // line_gone, so the result is read afterwards.
  d_->Push();
  d_->Deliver();
  return !d_->line_gone;
}

int Qt_Comm_Port::InBufferCount() {
  QSerialPort& port = d_->port;
  if (!port.isOpen()) return 0;
  d_->Check_Soon();
  // Pulls with input at hand too while output waits, since the same call also moves that output
  // on.
  if (port.bytesAvailable() == 0 || port.bytesToWrite() > 0) d_->Pull();
  return static_cast<int>(port.bytesAvailable());
}

int Qt_Comm_Port::OutBufferCount() {
  QSerialPort& port = d_->port;
  if (!port.isOpen()) return 0;
  d_->Check_Soon();
  d_->Push();
  // Push only shifts bytes from Qt to the driver, so both queues are added.
  return static_cast<int>(port.bytesToWrite()) + d_->Driver_Queue();
}

void Qt_Comm_Port::Check_Line() {
  // Restarted before events go out, so a handler asking for a buffer count does not set off
  // another check.
  d_->since_check.start();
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
        // A device that stops answering is not asked again until the next Open.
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
  // Appended even during a delivery; the running Deliver loop then hands them out in order.
  d_->events.insert(d_->events.end(), events.begin(), events.end());
  d_->Deliver();
}

}  // namespace korvend
