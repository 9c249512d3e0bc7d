/*
 * Runs the simulator's end of a pseudo-terminal and gives its bytes the timing of a serial line.
 * Read_In moves what the sender wrote into a queue, stamping each byte with its arrival time and
 * recording an opening when the sender starts one or its settings change. Take hands the bytes out
 * again when they are due and switches to the recorded settings at the byte that begins an
 * opening. Write goes straight to the pty, at the pace of the newest opening seen. Create must
 * succeed before any of this, and Line_Problem judges settings separately, without touching the
 * line.
 */
#include "line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "settings/settings.h"

namespace zsim {

// The steady clock keeps due times and deadlines unaffected when the system's wall clock is set.
std::int64_t Now_Ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Line_State::Text() const {
  if (!known) return "line settings unknown";
  char text[200];
  std::snprintf(text, sizeof text, "%ld bit/s, 8 data bits, %s, %d stop bit%s, %s%s", bps,
                odd_parity ? "odd parity" : "no parity", stop_bits, stop_bits == 2 ? "s" : "",
                !flow_seen ? "flow control not seen (set inside the guest)"
                : ixon     ? "XON/XOFF flow control"
                           : "no flow control",
                ixany ? " (IXANY: any byte restarts)" : "");
  std::string out = text;
  if (ixon && (vstart != 0x11 || vstop != 0x13)) {
    std::snprintf(text, sizeof text, " (but XON is %02X and XOFF %02X)", vstart, vstop);
    out += text;
  }
  return out;
}

// The checks run in order and the first mismatch is the one reported, so a line with several
// faults names only one.
std::string Line_Problem(const Line_State& s, Line_Use use, long speed, bool ixany_check) {
  if (!s.known) return "the line settings cannot be read";
  const std::string bps = std::to_string(s.bps) + " bit/s";
  switch (use) {
    case Line_Use::Optical:
    case Line_Use::Ir_Commander: {
      const bool optical = use == Line_Use::Optical;
      const char* what = optical ? "the optical line is 9600 bit/s, odd parity, no flow control"
                                 : "the IR commander's line is 9600 bit/s, no parity, no flow control";
      if (s.bps != 9600) return "the line runs at " + bps + "; " + what;
      // One comparison serves both uses: optical needs the odd-parity flag set, the IR commander
      // needs it clear.
      if (s.odd_parity != optical) return std::string(optical ? "no odd parity" : "odd parity") + "; " + what;
      if (s.flow_seen && s.ixon) return std::string("XON/XOFF flow control is on; ") + what;
      return {};
    }
    case Line_Use::Cable: {
      // The speeds of the program's list, which are the Zaurus's own.
      const std::string what = "the cable line is " + std::to_string(korvend::kSpeeds[0].bps) + " to " +
                               std::to_string(korvend::kSpeeds[korvend::kSpeed_Count - 1].bps) +
                               " bit/s, no parity, XON/XOFF";
      const bool speed_ok = korvend::Speed_Index(s.bps) >= 0;
      if (!speed_ok) return "the line runs at " + bps + "; " + what;
      if (speed > 0 && s.bps != speed) return "the line runs at " + bps + ", not the " + std::to_string(speed) + " bit/s set";
      if (s.odd_parity) return std::string("odd parity; ") + what;
      // Without flow_seen the fields tested below still hold their defaults, and ixon being false
      // would refuse every such line.
      if (!s.flow_seen) return {};
      if (!s.ixon) return std::string("the sender does not stop at XOFF (no IXON); ") + what;
      if (s.vstart != 0x11 || s.vstop != 0x13) {
        char text[120];
        std::snprintf(text, sizeof text, "XON is %02X and XOFF %02X, not 11 and 13", s.vstart, s.vstop);
        return text;
      }
      if (ixany_check && s.ixany) return "IXANY is set: any byte from the Zaurus restarts output held by XOFF";
      return {};
    }
  }
  return {};
}

bool Line::Create(const std::string& dir, int port) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return Fail("posix_openpt");
  const char* name = ::ptsname(master_);
  if (!name) return Fail("ptsname");
  device_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Raw mode stops the terminal layer from echoing or translating. With echo on, bytes written to
  // the master would come back and be read as if the sender had sent them.
  termios raw{};
  if (::tcgetattr(master_, &raw) == 0) {
    ::cfmakeraw(&raw);
    ::tcsetattr(master_, TCSANOW, &raw);
  }
  if (!Hold()) return Fail("open " + device_);
  // Link through a fresh name and a rename, so an old link is replaced whole.
  link_ = (std::filesystem::path(dir) / ("com" + std::to_string(port))).string();
  const std::string fresh = link_ + ".new" + std::to_string(::getpid());
  ::unlink(fresh.c_str());
  if (::symlink(device_.c_str(), fresh.c_str()) != 0) return Fail("symlink " + fresh);
  if (::rename(fresh.c_str(), link_.c_str()) != 0) {
    ::unlink(fresh.c_str());
    return Fail("rename to " + link_);
  }
  return true;
}

// May be called repeatedly, as the destructor does after an explicit call: descriptors go back to
// -1 and the link name is cleared. The link is removed only while it points to this device, so one
// that has since been replaced stays.
void Line::Close() {
  Let_Go();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
  if (!link_.empty()) {
    std::error_code ec;
    if (std::filesystem::read_symlink(link_, ec) == device_) ::unlink(link_.c_str());
    link_.clear();
  }
}

bool Line::Hold() {
  if (held_ >= 0) return true;
  held_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  return held_ >= 0;
}

void Line::Let_Go() {
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}

// On failure the result has `known` false. When flow control is not seen, its fields keep their
// defaults, so they cannot make two states compare as different in Read_In.
Line_State Line::Read_State(int fd) const {
  Line_State s;
  termios t{};
  if (fd < 0) {
    // Read-only, no controlling terminal, no waiting for a carrier. A sender
    // that asked for exclusive use (TIOCEXCL) refuses this open unless we run
    // as root; the settings are then unknown and no change is seen.
    const int brief = ::open(device_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (brief < 0) return s;
    const bool got = ::tcgetattr(brief, &t) == 0;
    ::close(brief);
    if (!got) return s;
  } else if (::tcgetattr(fd, &t) != 0) {
    return s;
  }
  s.known = true;
  s.flow_seen = flow_seen_;
  const speed_t speed = ::cfgetospeed(&t);
  struct {
    speed_t code;
    long bps;
  } const speeds[] = {{B300, 300},   {B600, 600},     {B1200, 1200},   {B2400, 2400},   {B4800, 4800},
                      {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
  // A speed outside the table leaves bps at 0, which Line_Problem refuses for each use and Byte_Ns
  // treats as unpaced.
  for (const auto& known : speeds) {
    if (known.code == speed) s.bps = known.bps;
  }
  s.odd_parity = (t.c_cflag & PARODD) != 0;
  s.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
  if (!flow_seen_) return s;
  s.ixon = (t.c_iflag & IXON) != 0;
  s.ixoff = (t.c_iflag & IXOFF) != 0;
  s.ixany = (t.c_iflag & IXANY) != 0;
  s.vstart = t.c_cc[VSTART];
  s.vstop = t.c_cc[VSTOP];
  return s;
}

// Does not wait, and makes at most one read of up to 4096 bytes, so the caller repeats it until it
// returns 0. Data is read before a hang-up is considered: a close is reported only once a read
// yields no more bytes.
int Line::Read_In() {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, 0) <= 0) return 0;
  if (fd.revents & POLLIN) {
    unsigned char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      const std::int64_t now = Now_Ns();
      bool first = false;
      // The settings must be read before Let_Go, which closes the descriptor they are read
      // through.
      if (held_ >= 0) {
        // The sender's first bytes of this opening: its settings, then let go.
        write_state_ = Read_State(held_);
        openings_.push_back(Opening{write_state_, false});
        Let_Go();
        first = true;
      } else if ((fd.revents & POLLHUP) != 0) {
        // The sender has closed: the last bytes of its opening (what it set
        // back at its close says nothing about them).
      } else if (const Line_State now_set = Read_State(-1); now_set.known && !(now_set == write_state_)) {
        // Other settings than the opening's while the sender holds the line:
        // it closed the line and opened it again before its hang-up was seen.
        write_state_ = now_set;
        openings_.push_back(Opening{write_state_, true});
        first = true;
      }
      // Only the first byte of the read carries the mark, and one Opening was pushed for it. Take
      // relies on this pairing to keep queue_ and openings_ in step.
      for (ssize_t i = 0; i < n; ++i) queue_.push_back(Item{buffer[i], first && i == 0, now});
      return static_cast<int>(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    // EIO: the sender has closed the line.
  }
  // POLLIN is tested here too because a read that failed or returned nothing falls through to this
  // point. Holding the device again clears the hang-up, so one close is reported once.
  if (fd.revents & (POLLHUP | POLLERR | POLLIN)) {
    if (!Hold()) {
      error_ = std::string("cannot hold ") + device_ + ": " + std::strerror(errno);
      return -2;
    }
    return -1;
  }
  return 0;
}

// At 9600 bit/s with odd parity and one stop bit a byte is 11 bits, giving 11 * 1000000000 / 9600
// = 1145833 ns. The 64-bit cast is needed because the product exceeds 32 bits.
std::int64_t Line::Byte_Ns(const Line_State& state) const {
  if (!pace_ || state.bps <= 0) return 0;
  return static_cast<std::int64_t>(state.Bits_Per_Byte()) * 1000000000 / state.bps;
}

std::int64_t Line::Due_Ns(const Item& item) const {
  if (!pace_) return item.in_ns;
  const Line_State& state = item.first && !openings_.empty() ? openings_.front().state : taking_state_;
  // A byte starts crossing when it has arrived and the line is free. Two bytes arriving together
  // at time t, at 1041666 ns each, are due at t + 1041666 and t + 2083332; after an idle spell the
  // arrival time counts instead.
  return std::max(line_free_ns_, item.in_ns) + Byte_Ns(state);
}

Taken Line::Take() {
  Taken taken;
  if (queue_.empty()) return taken;
  const Item item = queue_.front();
  // Worked out before the opening is popped, since Due_Ns takes a first byte's settings from the
  // front of openings_.
  const std::int64_t due = Due_Ns(item);
  if (pace_ && Now_Ns() < due) return taken;
  queue_.pop_front();
  if (item.first && !openings_.empty()) {
    taking_state_ = openings_.front().state;
    taken.reopened = openings_.front().reopened;
    openings_.pop_front();
    taken.opened = true;
  }
  // Stores the due time, not the current time, so a caller that comes late finds the overdue bytes
  // ready at once and the line's overall rate holds.
  line_free_ns_ = due;
  taken.byte = item.byte;
  return taken;
}

std::int64_t Line::Us_To_Next() const {
  if (queue_.empty()) return -1;
  // Overdue bytes are clamped to 0, which keeps -1 free to mean an empty queue.
  return std::max<std::int64_t>(0, (Due_Ns(queue_.front()) - Now_Ns()) / 1000);
}

// Blocks the caller until all bytes are written or it gives up; on false, some of them may already
// have gone out.
bool Line::Write(std::string_view bytes, bool urgent) {
  const std::int64_t byte_ns = urgent ? 0 : Byte_Ns(write_state_);
  std::size_t done = 0;
  std::int64_t next_ns = Now_Ns();
  // Two seconds beyond the paced sending time: 100 bytes at 1041666 ns each get about 2.1 s.
  const std::int64_t give_up = next_ns + 2000000000 + byte_ns * static_cast<std::int64_t>(bytes.size());
  while (done < bytes.size()) {
    // Paced: a byte reaches the other end once its bits have crossed.
    if (byte_ns > 0) {
      // Advancing a fixed schedule, not sleeping a full byte time from now, keeps oversleeping
      // from adding up over the bytes.
      next_ns += byte_ns;
      std::this_thread::sleep_for(std::chrono::nanoseconds(next_ns - Now_Ns()));
    }
    const std::size_t chunk = byte_ns > 0 ? 1 : bytes.size() - done;
    const ssize_t n = ::write(master_, bytes.data() + done, chunk);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else {
      if (Now_Ns() > give_up) return false;
      // Waits up to 10 ms for room in the pty, so a full buffer does not make the loop spin.
      pollfd fd{master_, POLLOUT, 0};
      ::poll(&fd, 1, 10);
    }
  }
  return true;
}

bool Line::Fail(const std::string& what) {
  error_ = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace zsim
