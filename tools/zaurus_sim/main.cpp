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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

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

int Run(const Options& o, Log& log) {
  Line line;
  if (!line.Create(o.dir, o.port)) {
    std::fprintf(stderr, "zaurus_sim: %s\n", line.Error().c_str());
    return 3;
  }
  line.Set_Pace(o.pace);
  const bool cable = o.method == Method::Cable;
  log.Summary("COM%d is %s (link %s); receiving by %s%s", o.port, line.Device().c_str(), line.Link().c_str(),
              cable ? "the text stream (cable)" : "the block protocol (optical)",
              o.pace ? ", at the line's pace" : "");

  Faults faults(o.faults);
  Replies replies(line, log);
  const Check_Options checks{o.line_check, o.ixany_check, o.speed};
  std::unique_ptr<Receiver> receiver;
  Stream_Receiver* stream = nullptr;
  if (cable) {
    auto r = std::make_unique<Stream_Receiver>(faults, replies, line, log, checks, o.hold_bytes);
    stream = r.get();
    receiver = std::move(r);
  } else {
    receiver = std::make_unique<Block_Receiver>(faults, replies, log, checks);
  }
  Receiver& rx = *receiver;

  const std::int64_t deadline = Now_Ms() + static_cast<std::int64_t>(o.timeout_s * 1000);
  std::int64_t done_at = -1;  // when the transfer ended on this side
  bool closed = false;        // the sender closed the line; its last bytes may still be queued
  int status = -1;
  std::string end_text;

  while (status < 0) {
    std::int64_t now = Now_Ms();
    if (!replies.Send_Due(now)) {
      end_text = "the line failed while replying";
      status = 1;
      break;
    }
    if (now >= deadline) {
      end_text = "timed out";
      status = 2;
      break;
    }
    if (done_at >= 0 && now - done_at > kClose_Wait_Ms) {
      end_text = "the sender kept the line open";
      status = rx.outcome() == Outcome::Complete ? 0 : 1;
      break;
    }

    std::int64_t wait = std::min<std::int64_t>(deadline - now, 1000);
    const std::int64_t next_reply = replies.Ms_To_Next(now);
    if (next_reply >= 0) wait = std::min(wait, next_reply);
    const std::int64_t next_byte = line.Us_To_Next();
    if (next_byte >= 0) wait = std::min(wait, (next_byte + 999) / 1000);
    pollfd fd{line.Master(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(wait, 0))) < 0 && errno != EINTR) {
      end_text = std::string("poll: ") + std::strerror(errno);
      status = 3;
      break;
    }

    std::size_t arrived = 0;
    for (int n = line.Read_In(); n != 0; n = line.Read_In()) {
      if (n == -2) {
        end_text = line.Error();
        status = 3;
        break;
      }
      if (n == -1) {
        closed = true;
        break;
      }
      arrived += static_cast<std::size_t>(n);
    }
    if (status >= 0) break;
    rx.Arrived(arrived);

    for (Taken t = line.Take(); t.byte >= 0; t = line.Take()) {
      if (t.opened) {
        log.Say("line opened: %s", line.State().Text().c_str());
        rx.Line_Opened(line.State());
      }
      rx.Feed(static_cast<unsigned char>(t.byte));
      if (rx.outcome() == Outcome::Refused || rx.outcome() == Outcome::Vanish) break;
    }
    now = Now_Ms();
    rx.Tick(now, arrived);
    if (closed && line.Waiting() == 0 && rx.outcome() != Outcome::Refused && rx.outcome() != Outcome::Vanish) {
      closed = false;
      rx.Line_Closed();
      if (rx.outcome() == Outcome::Refused) {
        // Handled below.
      } else if (!rx.Started()) {
        log.Say("the sender closed the line before the transfer; waiting for it to open it again");
      } else if (rx.outcome() == Outcome::Complete) {
        log.Say("the sender closed the line");
        status = 0;
      } else if (rx.outcome() == Outcome::Cancelled) {
        end_text = "the sender closed the line after the cancel";
        status = 1;
      } else {
        end_text = "the sender closed the line before the end of the transfer";
        status = 1;
      }
    }
    if (rx.outcome() == Outcome::Refused) {
      end_text = "refused: " + rx.Why();
      line.Close();
      status = 1;
    } else if (rx.outcome() == Outcome::Vanish) {
      log.Say("the line goes away now (fault), after %zu data bytes", rx.Data().size());
      line.Close();
      end_text = "the line went away";
      status = 1;
    } else if (rx.outcome() != Outcome::Running && done_at < 0) {
      done_at = now;
    }
  }

  const std::string& data = rx.Data();
  if (!Write_Out(o.out, data)) {
    std::fprintf(stderr, "zaurus_sim: cannot write %s\n", o.out.c_str());
    if (status == 0) status = 1;
  }
  if (stream && stream->After_End() > 0) log.Say("%ld bytes arrived after the end mark", stream->After_End());
  if (rx.outcome() == Outcome::Complete) {
    log.Summary("transfer complete: %s%s%s", rx.Summary_Text().c_str(), o.out.empty() ? "" : ", written to ",
                o.out.c_str());
    if (!end_text.empty()) log.Summary("%s", end_text.c_str());
    if (o.show && status == 0) Print_Received(log.Out(), data, o.method, View::Text);
    if (o.table && status == 0) Print_Received(log.Out(), data, o.method, View::Table);
  } else {
    log.Summary("transfer not complete (%zu bytes received): %s", data.size(),
                end_text.empty() ? "ended" : end_text.c_str());
  }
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
