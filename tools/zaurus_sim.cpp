// zaurus_sim: plays the Zaurus's receiving side on a pseudo-terminal.
//
// It creates a pty, links <dir>/comN to the pty's device so that the program
// under test finds it as COMN, and then receives one transfer: the block
// protocol (optical) or the text stream (cable). It checks what arrives,
// writes the received data to a file, prints in plain words what it saw, and
// exits by itself: after the transfer once the sender has closed the line,
// when the sender gives up, when a fault ends the line, or at --timeout.
//
// Faults on request make it misbehave the ways a real link does; see --help.
// Blocks are counted in the order they are offered: block 1 is the first,
// whatever its number; the final block (number FF FF) counts too.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The defaults and exit codes told here are set in Options, Parse and main, and nothing ties this
// text to them, so a change on one side has to be made on the other too.
constexpr const char* kUsage = R"(usage: zaurus_sim --dir DIR [options]

Plays the Zaurus's side of one transfer on a pseudo-terminal. DIR/comN is made
a symbolic link to the pty, so that a program whose settings directory is DIR
finds the simulated Zaurus as port COMN. The link is removed at exit.

options:
  --dir DIR           where the comN link is made (required)
  --port N            the port number N of the link comN (default 1)
  --method opt|cable  opt: the block protocol (default); cable: the text stream
  --out FILE          write the received data here (block payloads in order,
                      or the stream before its end mark 1A 00)
  --timeout SECONDS   give up after this long (default 60); exit status 2
  --quiet             print only the summary

faults (N counts the blocks in the order they are offered, from 1; the final
block counts too; COUNT defaults to every time for --no-syn, once for --nak):
  --no-syn N[:COUNT]  do not answer block N's connection requests
  --can-syn N         answer block N's connection request with CAN
  --nak N[:COUNT]     answer block N's frame with NAK
  --can-ack N         answer block N's frame with CAN
  --noise N           send noise and broken reply frames before each reply
                      for block N
  --late-syn N:MS     send block N's first SYN MS milliseconds late
  --late-ack N:MS     send block N's first ACK MS milliseconds late
  --vanish-after B    the line goes away (the pty closes) once B data bytes
                      have arrived: optical after the block that reaches B,
                      before its ACK; cable within the stream
  --xoff-after B      cable: send XOFF once B bytes have arrived
  --xon-after MS      cable: send XON again MS milliseconds after the XOFF
                      (default: never, the sender stays stalled)

exit status: 0 the transfer arrived whole and the sender closed the line;
1 it ended otherwise (fault, CAN, the sender gave up or closed early);
2 time-out; 3 the pty or the link could not be made; 64 bad usage.
)";

constexpr int kSYN = 0x16;
constexpr int kACK = 0x06;
constexpr int kNAK = 0x15;
constexpr int kCAN = 0x18;
constexpr int kXON = 0x11;
constexpr int kXOFF = 0x13;

// Noise with broken frames, none of which is a reply by the frame rule: a 00
// after 96 drops it, and so does a second 96 (which is no new start).
const std::string kNoise("\x41\x00\x96\x00\x82\x15\x96\x96\x82\x15\xFF", 11);

// Milliseconds on the steady clock, so deadlines and delays are not disturbed when the system time
// is set. The value has meaning only in comparison with another one from here.
std::int64_t Now_Ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool g_quiet = false;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints one running remark as a line, and nothing under --quiet. Summary below prints in both
// cases, so what a quiet run must still tell goes there.
void Say(const char* format, ...) {
  if (g_quiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
}

void Summary(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Summary(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
}

std::string Hex(std::string_view bytes, std::size_t limit = 16) {
  std::string out;
  // Room for a space, two digits and the closing NUL. The bytes 96 82 05 become "96 82 05"; beyond
  // `limit` bytes the rest is shown as " ...".
  char cell[4];
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(cell, sizeof cell, "%s%02X", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    out += cell;
  }
  if (bytes.size() > limit) out += " ...";
  return out;
}

const char* Code_Name(int code) {
  switch (code) {
    case kSYN:
      return "SYN";
    case kACK:
      return "ACK";
    case kNAK:
      return "NAK";
    case kCAN:
      return "CAN";
    default:
      return "?";
  }
}

// What the command line asks for. The block keys count from 1 in the order of offering, as block_
// does in Block_Receiver. The three thresholds at the end use -1 for "not asked", because 0 is a
// value the user may give.
struct Options {
  std::string dir;
  int port = 1;
  bool cable = false;
  std::string out;
  double timeout_s = 60;
  std::map<int, int> no_syn;  // block -> times (-1: always)
  std::set<int> can_syn;
  std::map<int, int> nak;  // block -> times
  std::set<int> can_ack;
  std::set<int> noise;
  std::map<int, int> late_syn;  // block -> ms
  std::map<int, int> late_ack;
  long vanish_after = -1;
  long xoff_after = -1;
  long xon_after_ms = -1;
};

// Ends the process with status 64. It is called only from the parsing, before main creates the
// Line, so there is no pty or link to clear away at that point.
[[noreturn]] void Usage_Error(const std::string& text) {
  std::fprintf(stderr, "zaurus_sim: %s\n(zaurus_sim --help tells the options)\n", text.c_str());
  std::exit(64);
}

// Reads the whole text as a decimal number. Empty text, trailing characters ("12x"), a value
// outside the range of long and one below `min` all end in Usage_Error, so a caller gets only a
// checked value.
long To_Long(const std::string& text, const std::string& option, long min) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < min) {
    Usage_Error("bad number \"" + text + "\" for " + option);
  }
  return value;
}

// "N" or "N:M".
std::pair<int, long> Block_And(const std::string& text, const std::string& option, long fallback,
                               bool second_needed) {
  // For --nak, "3" gives {3, 1} through the fallback and "3:2" gives {3, 2}. The second number may
  // be 0, which for a count means the fault does not occur. The fallback of -1 for --no-syn cannot
  // be typed, since To_Long refuses numbers below 0 here.
  const auto colon = text.find(':');
  if (colon == std::string::npos) {
    if (second_needed) Usage_Error(option + " needs N:MS");
    return {static_cast<int>(To_Long(text, option, 1)), fallback};
  }
  return {static_cast<int>(To_Long(text.substr(0, colon), option, 1)),
          To_Long(text.substr(colon + 1), option, 0)};
}

// Reads the options from left to right; where one value is given twice, the later one replaces the
// earlier, while the sets of blocks grow. The first bad option ends the program, and --help ends
// it at once even when --dir is absent.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    // Options without a value have to be handled above the next check, which takes the following
    // argument as the value of whatever option is left.
    if (arg == "--quiet") {
      g_quiet = true;
      continue;
    }
    if (i + 1 >= argc) Usage_Error("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--dir") {
      o.dir = value;
    } else if (arg == "--port") {
      o.port = static_cast<int>(To_Long(value, arg, 1));
    } else if (arg == "--method") {
      if (value != "opt" && value != "cable") Usage_Error("--method is opt or cable");
      o.cable = value == "cable";
    } else if (arg == "--out") {
      o.out = value;
    } else if (arg == "--timeout") {
      char* end = nullptr;
      o.timeout_s = std::strtod(value.c_str(), &end);
      // Written as a negated comparison so that NaN is refused as well. An empty value is also
      // caught here: strtod then gives 0, though `end` stands at the closing NUL.
      if (*end != '\0' || !(o.timeout_s > 0)) Usage_Error("bad --timeout");
    } else if (arg == "--no-syn") {
      const auto [block, times] = Block_And(value, arg, -1, false);
      o.no_syn[block] = static_cast<int>(times);
    } else if (arg == "--can-syn") {
      o.can_syn.insert(static_cast<int>(To_Long(value, arg, 1)));
    } else if (arg == "--nak") {
      const auto [block, times] = Block_And(value, arg, 1, false);
      o.nak[block] = static_cast<int>(times);
    } else if (arg == "--can-ack") {
      o.can_ack.insert(static_cast<int>(To_Long(value, arg, 1)));
    } else if (arg == "--noise") {
      o.noise.insert(static_cast<int>(To_Long(value, arg, 1)));
    } else if (arg == "--late-syn") {
      const auto [block, ms] = Block_And(value, arg, 0, true);
      o.late_syn[block] = static_cast<int>(ms);
    } else if (arg == "--late-ack") {
      const auto [block, ms] = Block_And(value, arg, 0, true);
      o.late_ack[block] = static_cast<int>(ms);
    } else if (arg == "--vanish-after") {
      o.vanish_after = To_Long(value, arg, 0);
    } else if (arg == "--xoff-after") {
      o.xoff_after = To_Long(value, arg, 0);
    } else if (arg == "--xon-after") {
      o.xon_after_ms = To_Long(value, arg, 0);
    } else {
      Usage_Error("unknown option " + arg);
    }
  }
  if (o.dir.empty()) Usage_Error("--dir is required");
  return o;
}

// The pty and the link to it. While the sender does not have the line open,
// the simulator holds the pty's device open itself: otherwise the pty reads
// as hung up. Once the sender's first bytes arrive it lets go, so that the
// sender's close shows as a hang-up.
class Line {
 public:
  // Makes the pty, holds its device and only then publishes the link, so a program that finds comN
  // finds a line already in raw mode. On failure it returns false with the reason in Error(); what
  // was opened until then is released by Close through the destructor.
  bool Create(const std::string& dir, int port) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return Fail("posix_openpt");
    const char* name = ::ptsname(master_);
    if (!name) return Fail("ptsname");
    // Copied because ptsname returns a pointer to storage that a later call may overwrite.
    device_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Raw mode, set before the sender can open the device: a fresh terminal would echo the
    // simulator's replies back to it and translate carriage returns and line feeds, which would
    // spoil binary blocks.
    termios raw{};
    if (::tcgetattr(master_, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(master_, TCSANOW, &raw);
    }
    if (!Hold()) return Fail("open " + device_);
    // Link through a fresh name and a rename, so an old link is replaced whole.
    link_ = (std::filesystem::path(dir) / ("com" + std::to_string(port))).string();
    // The process id in the name keeps two simulators that start in the same directory from using
    // one temporary link.
    const std::string fresh = link_ + ".new" + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    if (::symlink(device_.c_str(), fresh.c_str()) != 0) return Fail("symlink " + fresh);
    if (::rename(fresh.c_str(), link_.c_str()) != 0) {
      ::unlink(fresh.c_str());
      return Fail("rename to " + link_);
    }
    return true;
  }

  ~Line() { Close(); }

  // Closes the pty and removes the link when it still points to this pty.
  void Close() {
    // May be called more than once: each step checks its own descriptor or name and resets it, so
    // the destructor has nothing left to do after main or the vanish fault has closed the line.
    Let_Go();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    if (!link_.empty()) {
      std::error_code ec;
      // Another simulator may have put its own link under this name since; its target then differs
      // from device_ and the link is left alone.
      if (std::filesystem::read_symlink(link_, ec) == device_) ::unlink(link_.c_str());
      link_.clear();
    }
  }

  // Opens the device only when it is not held yet. O_NOCTTY keeps it from becoming the controlling
  // terminal of this process, and a true result means that held_ is valid.
  bool Hold() {
    if (held_ >= 0) return true;
    held_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return held_ >= 0;
  }
  void Let_Go() {
    if (held_ >= 0) ::close(held_);
    held_ = -1;
  }
  bool Held() const { return held_ >= 0; }

  // The line settings the sender chose (only while held).
  std::string Settings_Text() const {
    termios t{};
    // The settings belong to the terminal device and not to one descriptor, so what the sender set
    // can be read through held_. That is why main asks for this text before Let_Go.
    if (held_ < 0 || ::tcgetattr(held_, &t) != 0) return "line settings unknown";
    const speed_t speed = ::cfgetospeed(&t);
    struct {
      speed_t code;
      int bps;
    } const speeds[] = {{B300, 300},   {B600, 600},     {B1200, 1200},   {B2400, 2400},   {B4800, 4800},
                        {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    // Speeds are compared as termios codes, which need not equal the rate in bit/s. A speed
    // outside the table is shown as 0.
    int bps = 0;
    for (const auto& s : speeds) {
      if (s.code == speed) bps = s.bps;
    }
    const int bits = (t.c_cflag & CSIZE) == CS5   ? 5
                     : (t.c_cflag & CSIZE) == CS6 ? 6
                     : (t.c_cflag & CSIZE) == CS7 ? 7
                                                  : 8;
    // A pty keeps neither the parity-enable flag nor the character size (it
    // always says 8 bits), but it keeps the odd-parity flag as the sender set
    // it: odd parity shows, even parity looks like none.
    const char* parity = (t.c_cflag & PARODD)   ? "odd parity"
                         : (t.c_cflag & PARENB) ? "even parity"
                                                : "no parity";
    char text[200];
    std::snprintf(text, sizeof text, "%d bit/s, %d data bits, %s, %d stop bit%s, %s", bps, bits, parity,
                  (t.c_cflag & CSTOPB) ? 2 : 1, (t.c_cflag & CSTOPB) ? "s" : "",
                  (t.c_iflag & IXON) ? "XON/XOFF flow control" : "no flow control");
    std::string out = text;
    // With flow control on, the sender obeys whichever characters are set in c_cc, so characters
    // other than 11 and 13 are pointed out: the XOFF and XON sent by this program would not work
    // on such a line.
    if ((t.c_iflag & IXON) && (t.c_cc[VSTART] != kXON || t.c_cc[VSTOP] != kXOFF)) {
      std::snprintf(text, sizeof text, " (but XON is %02X and XOFF %02X)", t.c_cc[VSTART], t.c_cc[VSTOP]);
      out += text;
    }
    return out;
  }

  int Master() const { return master_; }
  const std::string& Device() const { return device_; }
  const std::string& Link() const { return link_; }
  const std::string& Error() const { return error_; }

  bool Write(std::string_view bytes) {
    std::size_t done = 0;
    // One limit of two seconds for the whole call, not renewed when some bytes go out. The master
    // is non-blocking, so a full pty gives EAGAIN, and the loop then waits in steps of up to 10 ms
    // for room.
    const std::int64_t give_up = Now_Ms() + 2000;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else {
        if (Now_Ms() > give_up) return false;
        pollfd fd{master_, POLLOUT, 0};
        ::poll(&fd, 1, 10);
      }
    }
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    // Reads errno, so it belongs directly after the call that failed.
    error_ = what + ": " + std::strerror(errno);
    return false;
  }

  int master_ = -1;
  int held_ = -1;
  std::string device_;
  std::string link_;
  std::string error_;
};

// How the transfer stands on the receiving side. The receivers leave Running when the end or a
// cancel is seen; main then starts its wait for the sender's close and later derives the exit
// status from the value.
enum class Outcome { Running, Complete, Cancelled, Vanished };

// Replies scheduled for later, in time order.
class Schedule {
 public:
  // `at` is a time from Now_Ms. Nothing is sent here: the bytes leave in the first Send_Due at or
  // after that time. A note that is not empty is printed once they have been written.
  void Add(std::int64_t at, std::string bytes, std::string note) {
    items_.emplace(at, Item{std::move(bytes), std::move(note)});
  }
  // Milliseconds to the next item, -1 when none.
  std::int64_t Ms_To_Next(std::int64_t now) const {
    if (items_.empty()) return -1;
    // An overdue item gives 0 and not a negative number, because the caller reads a negative
    // result as "nothing scheduled".
    return std::max<std::int64_t>(0, items_.begin()->first - now);
  }
  // Writes every item whose time has come, earliest first. False means that the line failed; the
  // item concerned has already been taken out and is not tried again.
  bool Send_Due(Line& line, std::int64_t now) {
    while (!items_.empty() && items_.begin()->first <= now) {
      const Item item = items_.begin()->second;
      items_.erase(items_.begin());
      if (!line.Write(item.bytes)) return false;
      if (!item.note.empty()) Say("%s", item.note.c_str());
    }
    return true;
  }

 private:
  struct Item {
    std::string bytes;
    std::string note;
  };
  // A multimap, since two replies may fall in the same millisecond; entries with equal keys keep
  // the order in which they were added.
  std::multimap<std::int64_t, Item> items_;
};

// The receiving side of the block protocol, fed byte by byte.
class Block_Receiver {
 public:
  Block_Receiver(const Options& o, Schedule& schedule) : o_(o), schedule_(schedule) {}

  // Searches the byte stream for 96 82 05 (connection request) and 96 81 10 (start of a frame),
  // then collects the frame. The state lives between calls, so it does not matter how the reads
  // cut the data. Replies are only put into the schedule; main sends them at the start of its next
  // round.
  void Feed(unsigned char b) {
    switch (state_) {
      case State::Search:
        if (b == 0x96) {
          state_ = State::After_96;
        } else if (!started_) {
          before_ += static_cast<char>(b);
        } else if (b != 0x00) {
          ++stray_;
        }
        return;
      case State::After_96:
        // Any byte other than 82 or 81 drops the 96, a second 96 included. In 96 96 82 05 the
        // second 96 leads back to Search, where 82 and 05 mean nothing, so no request is seen.
        state_ = b == 0x82 ? State::After_82 : b == 0x81 ? State::After_81 : State::Search;
        if (state_ == State::Search) ++stray_;
        return;
      case State::After_82:
        state_ = State::Search;
        if (b == 0x05) {
          On_Request();
        } else {
          Say("unexpected bytes 96 82 %02X", b);
        }
        return;
      case State::After_81:
        state_ = State::Search;
        if (b == 0x10) {
          frame_.clear();
          state_ = State::Frame;
        } else {
          Say("unexpected bytes 96 81 %02X", b);
        }
        return;
      case State::Frame:
        frame_ += static_cast<char>(b);
        // The first seven bytes after 96 81 10 are the header: number (2), tag (3) and length (2,
        // high byte first). Only now is it known how many bytes follow; length bytes 02 00 mean
        // 512, hence a frame of 7 + 512 + 2 = 521 bytes.
        if (frame_.size() == 7) {
          const int length =
              static_cast<unsigned char>(frame_[5]) << 8 | static_cast<unsigned char>(frame_[6]);
          // Refused before any payload is collected, as a damaged length could otherwise make the
          // receiver swallow up to 65535 bytes, later requests among them. Whatever still arrives
          // of this frame is passed over in Search.
          if (length > 512) {
            Say("block %d: broken frame, length %d (bytes %s)", block_, length, Hex(frame_).c_str());
            Reply(kNAK, "broken frame");
            state_ = State::Search;
            return;
          }
          frame_size_ = 7 + static_cast<std::size_t>(length) + 2;
        }
        // frame_size_ still holds the value of an earlier frame until the seventh byte sets it.
        // From there it is at least 9, so On_Frame can rely on a full header and checksum, even
        // with an empty payload.
        if (frame_.size() >= 7 && frame_.size() == frame_size_) {
          state_ = State::Search;
          On_Frame();
        }
        return;
    }
  }

  Outcome outcome = Outcome::Running;
  bool Started() const { return started_; }
  const std::string& Data() const { return data_; }
  long Data_Size() const { return static_cast<long>(data_.size()); }
  int Blocks() const { return accepted_; }
  // Tells what came before the first connection request, without its 00 bytes. It runs at that
  // request and also when the sender closes the line earlier; clearing before_ keeps the same
  // bytes from being told twice.
  void Report_Before() {
    if (before_.empty()) return;
    std::string shown;
    for (char c : before_) {
      if (c != '\0') shown += c;
    }
    if (shown.empty()) return;
    // The literal is in two parts because a hexadecimal escape takes in all hex digits that
    // follow: written together, "a" would become part of \x01.
    if (shown == std::string("@\x01"
                             "a!")) {
      Say("before the transfer: 40 01 61 21, the IR commander's initialisation (\"@\", 01 \"a!\")");
    } else {
      Say("before the transfer: %s", Hex(shown, 32).c_str());
    }
    before_.clear();
  }
  // Meant for a completed transfer, where accepted_ includes the final block and the subtraction
  // gives the numbered ones. Two blocks of 512 and a final one of 300 bytes read "3 blocks (2
  // numbered and the final block of 300 bytes), 1324 bytes".
  std::string Summary_Text() const {
    char text[200];
    std::snprintf(text, sizeof text, "%d block%s (%d numbered and the final block of %d bytes), %ld bytes",
                  accepted_, accepted_ == 1 ? "" : "s", accepted_ - 1, final_length_, Data_Size());
    return text;
  }
  bool Wants_Vanish() const { return vanish_now_; }

 private:
  enum class State { Search, After_96, After_82, After_81, Frame };

  // Builds 96 82 and the code, with the noise in front if asked for, and schedules it. It uses
  // block_ for the messages and the fault options, so it has to be called before block_ moves on.
  void Reply(int code, const std::string& why) {
    std::string bytes;
    std::int64_t delay = 0;
    if (o_.noise.count(block_)) bytes += kNoise;
    bytes += std::string("\x96\x82", 2) + static_cast<char>(code);
    const auto& late = code == kSYN ? o_.late_syn : o_.late_ack;
    auto& used = code == kSYN ? late_syn_used_ : late_ack_used_;
    // Only the first SYN or ACK of a block is late; the set remembers that, and a retry by the
    // sender is answered without delay. NAK and CAN are not delayed.
    if ((code == kSYN || code == kACK) && late.count(block_) && !used.count(block_)) {
      used.insert(block_);
      delay = late.at(block_);
    }
    std::string note;
    if (delay > 0) {
      note = "block " + std::to_string(block_) + ": the late " + Code_Name(code) + " goes out now";
      Say("block %d: answering %s in %lld ms%s%s", block_, Code_Name(code), static_cast<long long>(delay),
          why.empty() ? "" : ", ", why.c_str());
    } else {
      Say("block %d: answered %s%s%s%s", block_, Code_Name(code),
          o_.noise.count(block_) ? " after noise" : "", why.empty() ? "" : ", ", why.c_str());
    }
    schedule_.Add(Now_Ms() + delay, bytes, note);
  }

  void On_Request() {
    if (!started_) {
      Report_Before();
      started_ = true;
    }
    // Counted even when the request stays unanswered, since the count decides how long the silence
    // lasts: with --no-syn 2:1 the first request for block 2 is ignored and the second gets its
    // SYN. A cancel for the same block takes precedence.
    const int n = ++requests_[block_];
    Say("block %d: connection request %d", block_, n);
    if (o_.can_syn.count(block_)) {
      Reply(kCAN, "fault: cancel");
      outcome = Outcome::Cancelled;
      return;
    }
    const auto silent = o_.no_syn.find(block_);
    if (silent != o_.no_syn.end() && (silent->second < 0 || n <= silent->second)) {
      Say("block %d: connection request %d not answered (fault)", block_, n);
      return;
    }
    Reply(kSYN, "");
  }

  // Judges one whole frame in a fixed order: form and checksum, repeat, number and length,
  // requested faults, and last the acceptance. Only acceptance moves on to the next block; after a
  // NAK the same block is expected again.
  void On_Frame() {
    const int n = ++attempts_[block_];
    // Byte order differs within a frame: number and checksum have the low byte first, the length
    // the high byte first. The bytes 02 00 are thus 2 as a number but 512 as a length.
    const int number = static_cast<unsigned char>(frame_[0]) | static_cast<unsigned char>(frame_[1]) << 8;
    const int length = static_cast<unsigned char>(frame_[5]) << 8 | static_cast<unsigned char>(frame_[6]);
    const std::string payload = frame_.substr(7, static_cast<std::size_t>(length));
    unsigned sum = 0;
    for (unsigned char c : payload) sum += c;
    // The checksum covers the payload only and has 16 bits. A full block can exceed that: 512
    // bytes of FF sum to 1FE00 and leave FE00, which arrives as 00 FE.
    sum %= 65536;
    const unsigned checksum =
        static_cast<unsigned char>(frame_[7 + length]) | static_cast<unsigned char>(frame_[8 + length]) << 8;
    const bool final_block = number == 0xFFFF;
    char what[120];
    if (final_block) {
      std::snprintf(what, sizeof what, "block %d (final, FF FF): %d bytes", block_, length);
    } else {
      std::snprintf(what, sizeof what, "block %d (number %d): %d bytes", block_, number, length);
    }
    Say("%s, frame %d", what, n);

    std::string fault;
    if (frame_.substr(2, 3) != "\x01\x40\xFE") {
      fault = "tag is " + Hex(frame_.substr(2, 3)) + ", not 01 40 FE";
    } else if (checksum != sum) {
      char text[80];
      std::snprintf(text, sizeof text, "checksum %04X, the bytes sum to %04X", checksum, sum);
      fault = text;
    } else if (!final_block && number == last_number_ && payload == last_payload_) {
      Say("block %d: a repeat of block %d, already received", block_, block_ - 1);
      Reply(kACK, "again");
      return;
    } else if (!final_block && number != block_) {
      fault = "number " + std::to_string(number) + ", expected " + std::to_string(block_) + " or FF FF";
    } else if (!final_block && length != 512) {
      fault = "a numbered block of " + std::to_string(length) + " bytes, not 512";
    }
    if (!fault.empty()) {
      Say("block %d: bad frame: %s", block_, fault.c_str());
      Reply(kNAK, "bad frame");
      return;
    }
    // The requested faults come after the checks, so they hit frames that would have been
    // accepted; a frame that is really bad gets its NAK from above.
    if (o_.can_ack.count(block_)) {
      Reply(kCAN, "fault: cancel");
      outcome = Outcome::Cancelled;
      return;
    }
    const auto nak = o_.nak.find(block_);
    // `n` counts all frames seen for this block. With --nak 3:2, frames 1 and 2 of block 3 are
    // refused and frame 3 goes through.
    if (nak != o_.nak.end() && n <= nak->second) {
      Reply(kNAK, "fault " + std::to_string(n) + " of " + std::to_string(nak->second));
      return;
    }
    data_ += payload;
    // The payload counts before the test, and the ACK is left out. With --vanish-after 600, block
    // 1 brings 512 bytes and is acknowledged; block 2 makes it 1024 and the line goes away,
    // leaving the sender without a reply.
    if (o_.vanish_after >= 0 && Data_Size() >= o_.vanish_after) {
      vanish_now_ = true;
      return;
    }
    Reply(kACK, "checksum ok");
    ++accepted_;
    // Kept for recognising a repeat of this block after block_ has moved on.
    last_number_ = number;
    last_payload_ = payload;
    if (final_block) {
      final_length_ = length;
      outcome = Outcome::Complete;
    }
    ++block_;
  }

  const Options& o_;
  Schedule& schedule_;
  State state_ = State::Search;
  std::string frame_;
  std::size_t frame_size_ = 0;
  bool started_ = false;
  std::string before_;
  long stray_ = 0;
  int block_ = 1;
  std::map<int, int> requests_;
  std::map<int, int> attempts_;
  std::set<int> late_syn_used_;
  std::set<int> late_ack_used_;
  std::string data_;
  int accepted_ = 0;
  int last_number_ = -1;
  std::string last_payload_;
  int final_length_ = 0;
  bool vanish_now_ = false;
};

// The receiving side of the text stream.
class Stream_Receiver {
 public:
  Stream_Receiver(const Options& o, Schedule& schedule, Line& line)
      : o_(o), schedule_(schedule), line_(line) {}

  void Feed(unsigned char b) {
    // Bytes after the end mark are counted and not stored, so the data written out stays as it was
    // at the mark.
    if (outcome != Outcome::Running) {
      ++after_end_;
      return;
    }
    started_ = true;
    data_ += static_cast<char>(b);
    const std::size_t n = data_.size();
    if (n >= 2 && data_[n - 2] == '\r' && data_[n - 1] == '\n') ++lines_;
    // Only 1A directly followed by 00 ends the stream; a 1A followed by anything else stays in the
    // data. The test stands before the faults, so a mark that is completed by the very byte
    // reaching a threshold still completes the transfer.
    if (n >= 2 && data_[n - 2] == '\x1A' && data_[n - 1] == '\0') {
      data_.resize(n - 2);
      outcome = Outcome::Complete;
      Say("end mark 1A 00 after %zu bytes in %ld lines", data_.size(), lines_);
      return;
    }
    if (o_.vanish_after >= 0 && static_cast<long>(n) >= o_.vanish_after) {
      vanish_now_ = true;
      return;
    }
    if (o_.xoff_after >= 0 && !xoff_sent_ && static_cast<long>(n) >= o_.xoff_after) {
      xoff_sent_ = true;
      // Written straight to the line and not through the schedule, so that it goes out while the
      // rest of the current read is still being handled. The matching XON does use the schedule,
      // and without --xon-after none is queued.
      line_.Write(std::string(1, static_cast<char>(kXOFF)));
      Say("sent XOFF after %zu bytes", n);
      if (o_.xon_after_ms >= 0) schedule_.Add(Now_Ms() + o_.xon_after_ms, std::string(1, kXON), "sent XON");
    }
  }

  Outcome outcome = Outcome::Running;
  bool Started() const { return started_; }
  const std::string& Data() const { return data_; }
  bool Wants_Vanish() const { return vanish_now_; }
  long Lines() const { return lines_; }
  long After_End() const { return after_end_; }

 private:
  const Options& o_;
  Schedule& schedule_;
  Line& line_;
  std::string data_;
  long lines_ = 0;
  bool started_ = false;
  bool xoff_sent_ = false;
  bool vanish_now_ = false;
  long after_end_ = 0;
};

// An empty path means that no file was asked for and counts as success. main calls this after
// every ending of its loop, so data from a broken transfer is written as well.
bool Write_Out(const std::string& path, const std::string& data) {
  if (path.empty()) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering, so that each message appears at once even when the output goes to a file or
  // pipe that is read while the simulator runs.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Options o = Parse(argc, argv);

  Line line;
  if (!line.Create(o.dir, o.port)) {
    std::fprintf(stderr, "zaurus_sim: %s\n", line.Error().c_str());
    return 3;
  }
  Summary("COM%d is %s (link %s); receiving by %s", o.port, line.Device().c_str(), line.Link().c_str(),
          o.cable ? "the text stream (cable)" : "the block protocol (optical)");

  Schedule schedule;
  // Both receivers exist, but only the one for the chosen method is fed; the lambdas below pick
  // it. They hold references to the options, the schedule and the line, which are therefore
  // declared first.
  Block_Receiver blocks(o, schedule);
  Stream_Receiver stream(o, schedule, line);
  const auto outcome = [&] { return o.cable ? stream.outcome : blocks.outcome; };
  const auto started = [&] { return o.cable ? stream.Started() : blocks.Started(); };
  const auto data = [&]() -> const std::string& { return o.cable ? stream.Data() : blocks.Data(); };

  const std::int64_t deadline = Now_Ms() + static_cast<std::int64_t>(o.timeout_s * 1000);
  std::int64_t done_at = -1;  // when the transfer ended on this side
  constexpr std::int64_t kClose_Wait_Ms = 10000;
  int status = -1;
  std::string end_text;

  // Each round sends what is due, checks the time limits, waits for input and feeds it. A status
  // of 0 or more ends the loop and is the exit status, unless writing the file fails afterwards.
  while (status < 0) {
    const std::int64_t now = Now_Ms();
    if (!schedule.Send_Due(line, now)) {
      end_text = "the line failed while replying";
      status = 1;
      break;
    }
    if (now >= deadline) {
      end_text = "timed out";
      status = 2;
      break;
    }
    // The wait runs from the end of the transfer, not from the last byte. A complete transfer
    // still gives status 0 here, with end_text as a remark in the summary.
    if (done_at >= 0 && now - done_at > kClose_Wait_Ms) {
      end_text = "the sender kept the line open";
      status = outcome() == Outcome::Complete ? 0 : 1;
      break;
    }
    std::int64_t wait = deadline - now;
    const std::int64_t next = schedule.Ms_To_Next(now);
    if (next >= 0) wait = std::min(wait, next);
    pollfd fd{line.Master(), POLLIN, 0};
    // The wait ends at the next scheduled reply or the deadline, and after one second at the
    // latest. That cap is what lets the check of done_at above run in time, as it has no part in
    // `wait`; it also keeps the value within an int.
    const int ready = ::poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(wait, 1000)));
    if (ready < 0 && errno != EINTR) {
      end_text = std::string("poll: ") + std::strerror(errno);
      status = 3;
      break;
    }
    if (ready <= 0) continue;

    // Input is handled before a hang-up, and each successful read goes back to poll. What the
    // sender wrote just before closing is therefore read in full before the close is acted on.
    if (fd.revents & POLLIN) {
      unsigned char buffer[4096];
      const ssize_t n = ::read(line.Master(), buffer, sizeof buffer);
      if (n > 0) {
        // True for the first bytes after the line was held. The settings must be read before
        // Let_Go, which gives up the descriptor they are read through.
        if (line.Held()) {
          Say("line opened: %s", line.Settings_Text().c_str());
          line.Let_Go();
        }
        for (ssize_t i = 0; i < n; ++i) {
          if (o.cable) {
            stream.Feed(buffer[i]);
          } else {
            blocks.Feed(buffer[i]);
          }
          // Checked after each byte, so the rest of the buffer is dropped, just as a line that had
          // gone away would not have delivered it.
          if (o.cable ? stream.Wants_Vanish() : blocks.Wants_Vanish()) break;
        }
        if (o.cable ? stream.Wants_Vanish() : blocks.Wants_Vanish()) {
          Say("the line goes away now (fault), after %zu data bytes", data().size());
          line.Close();
          end_text = "the line went away";
          status = 1;
          break;
        }
        // Set once: bytes that arrive after the end do not extend the wait for the sender's close.
        if (outcome() != Outcome::Running && done_at < 0) done_at = Now_Ms();
        continue;
      }
      if (n < 0 && errno == EAGAIN) continue;
      // EIO: the sender has closed the line; handled below as a hang-up.
    }
    if (fd.revents & (POLLHUP | POLLERR | POLLIN)) {
      // The sender closed the line.
      if (!started()) {
        if (!o.cable) blocks.Report_Before();
        Say("the sender closed the line before the transfer; waiting for it to open it again");
        // Bytes before the first request, such as an initialisation, may come from a separate
        // opening of the port. The device has to be held again, or poll would report the hang-up
        // at once in every round until the sender returns.
        if (!line.Hold()) {
          end_text = "could not hold the line";
          status = 3;
        }
        continue;
      }
      if (outcome() == Outcome::Complete) {
        Say("the sender closed the line");
        status = 0;
      } else if (outcome() == Outcome::Cancelled) {
        end_text = "the sender closed the line after the cancel";
        status = 1;
      } else {
        end_text = "the sender closed the line before the end of the transfer";
        status = 1;
      }
    }
  }

  if (!Write_Out(o.out, data())) {
    std::fprintf(stderr, "zaurus_sim: cannot write %s\n", o.out.c_str());
    // A failed write turns only success into 1; a time-out or another error keeps its own status.
    if (status == 0) status = 1;
  }
  if (o.cable && stream.After_End() > 0) Say("%ld bytes arrived after the end mark", stream.After_End());
  // The outcome and not the status decides the wording, so a transfer that arrived whole is
  // reported as complete even if something went wrong later; end_text then follows on a line of
  // its own.
  if (outcome() == Outcome::Complete) {
    if (o.cable) {
      Summary("transfer complete: %zu bytes in %ld lines%s%s", data().size(), stream.Lines(),
              o.out.empty() ? "" : ", written to ", o.out.c_str());
    } else {
      Summary("transfer complete: %s%s%s", blocks.Summary_Text().c_str(),
              o.out.empty() ? "" : ", written to ", o.out.c_str());
    }
    if (!end_text.empty()) Summary("%s", end_text.c_str());
  } else {
    Summary("transfer not complete (%zu bytes received): %s", data().size(),
            end_text.empty() ? "ended" : end_text.c_str());
  }
  line.Close();
  return status;
}
