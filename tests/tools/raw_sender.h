// Test helper: a sender that writes exactly the bytes a test gives it, on
// the device of the simulated Zaurus's pty, with the line settings the test
// chooses. It lets a test make the mistakes the program does not make.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvend::test {

struct Raw_Line_Params {
  speed_t speed = B9600;
  bool odd_parity = true;
  bool xon_xoff = false;
  bool ixany = false;
};

inline Raw_Line_Params Optical_Line() { return {}; }
inline Raw_Line_Params Cable_Line(speed_t speed = B9600) { return {speed, false, true, false}; }

class Raw_Sender {
 public:
  // Opens the device behind `link` with `line`; Ok() tells whether it did.
  Raw_Sender(const std::filesystem::path& link, const Raw_Line_Params& line) {
    std::error_code ec;
    const auto device = std::filesystem::canonical(link, ec);
    if (ec) return;
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ok_ = Set(line);
  }
  ~Raw_Sender() { Close(); }
  Raw_Sender(const Raw_Sender&) = delete;
  Raw_Sender& operator=(const Raw_Sender&) = delete;

  bool Ok() const { return ok_; }

  // Sets the line anew (as a program that sets its old settings back
  // before it closes); false when it could not.
  bool Set(const Raw_Line_Params& line) {
    if (fd_ < 0) return false;
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return false;
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, line.speed);
    ::cfsetospeed(&t, line.speed);
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD);
    if (line.odd_parity) t.c_cflag |= PARENB | PARODD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (line.xon_xoff) t.c_iflag |= IXON | IXOFF;
    if (line.ixany) t.c_iflag |= IXANY;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
  }

  // Writes all of `bytes` within `ms`; the number written (less when the
  // line held them back, or failed).
  std::size_t Write(std::string_view bytes, int ms = 2000) {
    std::size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (fd_ >= 0 && done < bytes.size() && Clock::now() < deadline) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        break;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 5);
      }
    }
    return done;
  }

  // Reads until `want` bytes came or `ms` passed.
  std::string Read(std::size_t want, int ms = 2000) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (fd_ >= 0 && got.size() < want && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      if (p.revents & (POLLHUP | POLLERR)) {
        hung_up_ = true;
        break;
      }
      char buffer[256];
      const ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, want - got.size()));
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // True when the other end hangs up within `ms`.
  bool Hangs_Up(int ms = 2000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!hung_up_ && fd_ >= 0 && Clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        if (p.revents & (POLLHUP | POLLERR)) hung_up_ = true;
        char buffer[256];
        if (p.revents & POLLIN && ::read(fd_, buffer, sizeof buffer) < 0 && errno == EIO) hung_up_ = true;
      }
    }
    return hung_up_;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int fd_ = -1;
  bool ok_ = false;
  bool hung_up_ = false;
};

// The sender's side of the block protocol, byte for byte.
inline const std::string kEnq("\x00\x00\x00\x00\x96\x82\x05", 7);
inline const std::string kData_Header("\x00\x00\x00\x00\x96\x81\x10", 7);
inline const std::string kSyn_Reply("\x96\x82\x16", 3);
inline const std::string kAck_Reply("\x96\x82\x06", 3);

// A block frame: number (low byte first; 0xFFFF the final block), tag,
// length (high byte first), payload, checksum (low byte first).
inline std::string Frame(unsigned number, std::string_view payload) {
  unsigned sum = 0;
  for (unsigned char c : payload) sum += c;
  sum %= 65536;
  std::string f;
  f += static_cast<char>(number & 0xFF);
  f += static_cast<char>(number >> 8 & 0xFF);
  f += "\x01\x40\xFE";
  f += static_cast<char>(payload.size() >> 8 & 0xFF);
  f += static_cast<char>(payload.size() & 0xFF);
  f += payload;
  f += static_cast<char>(sum & 0xFF);
  f += static_cast<char>(sum >> 8);
  return f;
}

}  // namespace korvend::test
