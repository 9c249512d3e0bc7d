// zaurus_sim: plays the Zaurus's receiving side on a pseudo-terminal.
//
// It creates a pty, links <dir>/comN to the pty's device so that the program
// under test finds it as COMN, and then receives one transfer: the block
// protocol (optical) or the text stream (cable). It checks what arrives as
// strictly as a PDA, writes the received data to a file, prints in plain
// words what it saw, and exits by itself: after the transfer once the sender
// has closed the line, when the sender gives up, when it refuses the line or
// a frame, when a fault ends the line, or at --timeout.
//
// The parts: options.h (the command line), line.h (the pty, the line
// settings, the pace), receiver.h with block_receiver.h and
// stream_receiver.h (the two ways of receiving), faults.h (what it does
// wrong on request), received.h (what it shows of the data), log.h.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "block_receiver.h"
#include "faults.h"
#include "line.h"
#include "log.h"
#include "options.h"
#include "received.h"
#include "receiver.h"
#include "stream_receiver.h"

namespace zsim {
namespace {

// How long it waits for the sender to close the line after the transfer.
constexpr std::int64_t kClose_Wait_Ms = 10000;

bool Write_Out(const std::string& path, const std::string& data) {
  if (path.empty()) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// One run: the line, the receiver and the replies, until the transfer ends.
class Session {
 public:
  Session(const Options& o, Log& log, Line& line)
      : o_(o), log_(log), line_(line), faults_(o.faults), replies_(line, log) {
    const Check_Options checks{o.line_check, o.ixany_check, o.speed};
    if (o.method == Method::Cable) {
      auto r = std::make_unique<Stream_Receiver>(faults_, replies_, line, log, checks, o.hold_bytes);
      stream_ = r.get();
      rx_ = std::move(r);
    } else {
      rx_ = std::make_unique<Block_Receiver>(faults_, replies_, log, checks);
    }
    deadline_ = Now_Ms() + static_cast<std::int64_t>(o.timeout_s * 1000);
  }

  // Runs to the end; the exit status.
  int Run() {
    while (status_ < 0) Pass();
    Report();
    return status_;
  }

 private:
  void End(int status, std::string text) {
    status_ = status;
    end_text_ = std::move(text);
  }

  // One pass: replies due, a wait, what came, what is due to be taken.
  void Pass() {
    const std::int64_t now = Now_Ms();
    if (!replies_.Send_Due(now)) return End(1, "the line failed while replying");
    if (now >= deadline_) return End(2, "timed out");
    if (done_at_ >= 0 && now - done_at_ > kClose_Wait_Ms) {
      return End(rx_->outcome() == Outcome::Complete ? 0 : 1, "the sender kept the line open");
    }
    Wait(now);
    if (o_.slow_poll_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(o_.slow_poll_ms));
    std::size_t arrived = 0;
    if (!Read_In(arrived)) return;
    rx_->Arrived(arrived);
    Feed_Due();
    rx_->Tick(Now_Ms(), arrived);
    if (closed_ && line_.Waiting() == 0 && !Ended_Here()) On_Closed();
    Check_Outcome();
  }

  // Until something comes, a reply or a queued byte is due, or a second.
  void Wait(std::int64_t now) {
    std::int64_t wait = std::min<std::int64_t>(deadline_ - now, 1000);
    const std::int64_t next_reply = replies_.Ms_To_Next(now);
    if (next_reply >= 0) wait = std::min(wait, next_reply);
    const std::int64_t next_byte = line_.Us_To_Next();
    if (next_byte >= 0) wait = std::min(wait, (next_byte + 999) / 1000);
    pollfd fd{line_.Master(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(wait, 0))) < 0 && errno != EINTR) {
      End(3, std::string("poll: ") + std::strerror(errno));
    }
  }

  // Everything the pty holds into the queue; false when the run ends.
  bool Read_In(std::size_t& arrived) {
    if (status_ >= 0) return false;
    for (int n = line_.Read_In(); n != 0; n = line_.Read_In()) {
      if (n == -2) {
        End(3, line_.Error());
        return false;
      }
      if (n == -1) {
        closed_ = true;
        break;
      }
      arrived += static_cast<std::size_t>(n);
    }
    return true;
  }

  void Feed_Due() {
    for (Taken t = line_.Take(); t.byte >= 0; t = line_.Take()) {
      if (t.reopened) {
        // Changed settings, but no hang-up: the sender closed and reopened,
        // or is about to close (it set its old settings back). The bytes up
        // to the receiver's next boundary are the old opening's.
        reopen_ = line_.State();
      } else if (t.opened) {
        reopen_.reset();
        log_.Say("line opened: %s", line_.State().Text().c_str());
        rx_->Line_Opened(line_.State());
      }
      if (reopen_ && rx_->At_Boundary()) {
        log_.Say("the sender closed the line and opened it again at once (seen by its changed settings)");
        rx_->Line_Closed();
        if (Ended_Here()) break;
        log_.Say("line opened: %s", reopen_->Text().c_str());
        rx_->Line_Opened(*reopen_);
        reopen_.reset();
      }
      rx_->Feed(static_cast<unsigned char>(t.byte));
      if (Ended_Here()) break;
    }
  }

  // The receiver refused or the line is to go away.
  bool Ended_Here() const { return rx_->outcome() == Outcome::Refused || rx_->outcome() == Outcome::Vanish; }

  // The sender closed the line and every byte of it has been taken.
  void On_Closed() {
    closed_ = false;
    reopen_.reset();
    rx_->Line_Closed();
    if (rx_->outcome() == Outcome::Refused) return;
    if (!rx_->Started()) {
      log_.Say("the sender closed the line before the transfer; waiting for it to open it again");
    } else if (rx_->outcome() == Outcome::Complete) {
      log_.Say("the sender closed the line");
      End(0, "");
    } else if (rx_->outcome() == Outcome::Cancelled) {
      End(1, "the sender closed the line after the cancel");
    } else {
      End(1, "the sender closed the line before the end of the transfer");
    }
  }

  void Check_Outcome() {
    if (rx_->outcome() == Outcome::Refused) {
      line_.Close();
      End(1, "refused: " + rx_->Why());
    } else if (rx_->outcome() == Outcome::Vanish) {
      log_.Say("the line goes away now (fault), after %zu data bytes", rx_->Data().size());
      line_.Close();
      End(1, "the line went away");
    } else if (rx_->outcome() != Outcome::Running && done_at_ < 0) {
      done_at_ = Now_Ms();
    }
  }

  void Report() {
    const std::string& data = rx_->Data();
    if (!Write_Out(o_.out, data)) {
      std::fprintf(stderr, "zaurus_sim: cannot write %s\n", o_.out.c_str());
      if (status_ == 0) status_ = 1;
    }
    if (stream_ && stream_->After_End() > 0) log_.Say("%ld bytes arrived after the end mark", stream_->After_End());
    if (const std::string delays = rx_->Delays_Text(); !delays.empty()) log_.Summary("%s", delays.c_str());
    if (rx_->outcome() != Outcome::Complete) {
      log_.Summary("transfer not complete (%zu bytes received): %s", data.size(),
                   end_text_.empty() ? "ended" : end_text_.c_str());
      return;
    }
    log_.Summary("transfer complete: %s%s%s", rx_->Summary_Text().c_str(), o_.out.empty() ? "" : ", written to ",
                 o_.out.c_str());
    if (!end_text_.empty()) log_.Summary("%s", end_text_.c_str());
    if (o_.show && status_ == 0) Print_Received(log_.Out(), data, o_.method, View::Text);
    if (o_.table && status_ == 0) Print_Received(log_.Out(), data, o_.method, View::Table);
  }

  const Options& o_;
  Log& log_;
  Line& line_;
  Faults faults_;
  Replies replies_;
  std::unique_ptr<Receiver> rx_;
  Stream_Receiver* stream_ = nullptr;
  std::int64_t deadline_ = 0;
  std::int64_t done_at_ = -1;  // when the transfer ended on this side
  bool closed_ = false;        // the sender closed the line; its last bytes may still be queued
  // Settings of a reopen seen without a hang-up, taken up at the receiver's
  // next boundary.
  std::optional<Line_State> reopen_;
  int status_ = -1;
  std::string end_text_;
};

int Run(const Options& o, Log& log) {
  Line line;
  if (!line.Create(o.dir, o.port)) {
    std::fprintf(stderr, "zaurus_sim: %s\n", line.Error().c_str());
    return 3;
  }
  line.Set_Pace(o.pace);
  line.Set_Flow_Seen(!o.qemu_line);
  log.Summary("COM%d is %s (link %s); receiving by %s%s", o.port, line.Device().c_str(), line.Link().c_str(),
              o.method == Method::Cable ? "the text stream (cable)" : "the block protocol (optical)",
              o.pace ? ", at the line's pace" : "");
  const int status = Session(o, log, line).Run();
  line.Close();
  return status;
}

}  // namespace
}  // namespace zsim

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zsim::Options options;
  std::string error;
  bool help = false;
  if (!zsim::Parse_Options(argc, argv, options, error, help)) {
    std::fprintf(stderr, "zaurus_sim: %s\n(zaurus_sim --help tells the options)\n", error.c_str());
    return 64;
  }
  if (help) {
    std::fputs(zsim::kUsage, stdout);
    return 0;
  }
  zsim::Log log(stdout, options.quiet);
  return zsim::Run(options, log);
}
