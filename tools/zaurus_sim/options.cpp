#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace zsim {

const char* const kUsage = R"(usage: zaurus_sim --dir DIR [options]

Plays the Zaurus's side of one transfer on a pseudo-terminal. DIR/comN is made
a symbolic link to the pty, so that a program whose settings directory is DIR
finds the simulated Zaurus as port COMN. The link is removed at exit.

options:
  --dir DIR           where the comN link is made (required)
  --port N            the port number N of the link comN (default 1)
  --method opt|cable  opt: the block protocol (default); cable: the text stream
  --out FILE          write the received data here (block payloads in order,
                      or the stream before its end mark 1A 00)
  --show              print what was received, as text (Shift-JIS shown as
                      UTF-8)
  --table             print what was received as the table the PC Viewer
                      shows (columns cut to their widths)
  --timeout SECONDS   give up after this long (default 60); exit status 2
  --quiet             print only the summary
  --pace              take bytes and reply at the line's bit rate (11 bits a
                      byte with parity, 10 without), as a real line does
  --hold B            cable, with --pace: the adapter's buffer holds B bytes;
                      XOFF when B bytes wait, XON when B/4 are left
  --speed BPS         cable: the line must run at this speed
  --no-line-check     accept any line settings (by default a line that does
                      not match the method fails the transfer, and so does a
                      cable line on which any byte restarts output held by
                      XOFF: IXANY)
  --allow-ixany       keep the line check but accept IXANY
  --qemu-line         the sender is a QEMU guest whose serial device reaches
                      this pty through QEMU (-chardev serial): only its speed,
                      parity and stop bits arrive here, so its flow control
                      (XON/XOFF, done inside the guest) is not checked
  --slow-poll MS      (for tests) sleep MS milliseconds before every look
                      at the line, as a simulator that the system runs late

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
  --syn-wait-code N:HH  send the reply 96 82 HH just before block N's first SYN
  --ack-wait-code N:HH  send the reply 96 82 HH just before block N's first ACK
  --stale-syn         send a SYN (96 82 16) just before every ACK
  --vanish-before-frame  the line goes away at the first connection request
                      (optical) or the first byte (cable)
  --vanish-after B    the line goes away (the pty closes) once B data bytes
                      have arrived: optical after the block that reaches B,
                      before its ACK; cable within the stream
  --xoff-after B      cable: send XOFF once exactly B bytes have arrived
  --xon-after MS      cable: send XON again MS milliseconds after the XOFF
                      (default: never, the sender stays stalled)
  --stall-byte HH     cable: during the XOFF stall, once the line is quiet,
                      send the byte HH; a byte from the sender after it and
                      before XON fails the transfer

exit status: 0 the transfer arrived whole and the sender closed the line;
1 it ended otherwise (fault, CAN, a refused line or frame, the sender gave up
or closed early); 2 time-out; 3 the pty or the link could not be made;
64 bad usage.
)";

namespace {

struct Parser {
  std::string error;

  bool Number(const std::string& text, const std::string& option, long min, long& value, int base = 10) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || errno != 0 || value < min) {
      error = "bad number \"" + text + "\" for " + option;
      return false;
    }
    return true;
  }

  // "N" or "N:M"; `second_needed` when the form N:M is the only one.
  bool Block_And(const std::string& text, const std::string& option, long fallback, bool second_needed,
                 int& block, long& second, int base = 10) {
    const auto colon = text.find(':');
    long first = 0;
    if (colon == std::string::npos) {
      if (second_needed) {
        error = option + " needs N:" + (base == 16 ? "HH" : "MS");
        return false;
      }
      second = fallback;
      if (!Number(text, option, 1, first)) return false;
    } else if (!Number(text.substr(0, colon), option, 1, first) ||
               !Number(text.substr(colon + 1), option, 0, second, base)) {
      return false;
    }
    block = static_cast<int>(first);
    return true;
  }
};

}  // namespace

bool Parse_Options(int argc, char** argv, Options& o, std::string& error, bool& help) {
  Parser p;
  help = false;
  const auto fail = [&](std::string text) {
    error = std::move(text);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    }
    if (arg == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (arg == "--show") {
      o.show = true;
      continue;
    }
    if (arg == "--table") {
      o.table = true;
      continue;
    }
    if (arg == "--pace") {
      o.pace = true;
      continue;
    }
    if (arg == "--no-line-check") {
      o.line_check = false;
      continue;
    }
    if (arg == "--allow-ixany") {
      o.ixany_check = false;
      continue;
    }
    if (arg == "--qemu-line") {
      o.qemu_line = true;
      continue;
    }
    if (arg == "--stale-syn") {
      o.faults.stale_syn = true;
      continue;
    }
    if (arg == "--vanish-before-frame") {
      o.faults.vanish_before_frame = true;
      continue;
    }
    if (i + 1 >= argc) return fail("missing value for " + arg);
    const std::string value = argv[++i];
    long number = 0;
    int block = 0;
    bool ok = true;
    Fault_Options& f = o.faults;
    if (arg == "--dir") {
      o.dir = value;
    } else if (arg == "--port") {
      ok = p.Number(value, arg, 1, number);
      o.port = static_cast<int>(number);
    } else if (arg == "--method") {
      if (value != "opt" && value != "cable") return fail("--method is opt or cable");
      o.method = value == "cable" ? Method::Cable : Method::Optical;
    } else if (arg == "--out") {
      o.out = value;
    } else if (arg == "--timeout") {
      char* end = nullptr;
      o.timeout_s = std::strtod(value.c_str(), &end);
      if (*end != '\0' || !(o.timeout_s > 0)) return fail("bad --timeout");
    } else if (arg == "--hold") {
      ok = p.Number(value, arg, 4, o.hold_bytes);
    } else if (arg == "--speed") {
      ok = p.Number(value, arg, 1, o.speed);
    } else if (arg == "--slow-poll") {
      ok = p.Number(value, arg, 1, o.slow_poll_ms);
    } else if (arg == "--no-syn") {
      ok = p.Block_And(value, arg, -1, false, block, number);
      f.no_syn[block] = static_cast<int>(number);
    } else if (arg == "--can-syn") {
      ok = p.Number(value, arg, 1, number);
      f.can_syn.insert(static_cast<int>(number));
    } else if (arg == "--nak") {
      ok = p.Block_And(value, arg, 1, false, block, number);
      f.nak[block] = static_cast<int>(number);
    } else if (arg == "--can-ack") {
      ok = p.Number(value, arg, 1, number);
      f.can_ack.insert(static_cast<int>(number));
    } else if (arg == "--noise") {
      ok = p.Number(value, arg, 1, number);
      f.noise.insert(static_cast<int>(number));
    } else if (arg == "--late-syn" || arg == "--late-ack") {
      ok = p.Block_And(value, arg, 0, true, block, number);
      (arg == "--late-syn" ? f.late_syn : f.late_ack)[block] = static_cast<int>(number);
    } else if (arg == "--syn-wait-code" || arg == "--ack-wait-code") {
      ok = p.Block_And(value, arg, 0, true, block, number, 16) && number <= 0xFF;
      if (!ok && p.error.empty()) p.error = "a reply code is one byte, 00 to FF";
      (arg == "--syn-wait-code" ? f.code_in_syn_wait : f.code_in_ack_wait)[block] = static_cast<int>(number);
    } else if (arg == "--vanish-after") {
      ok = p.Number(value, arg, 0, f.vanish_after);
    } else if (arg == "--xoff-after") {
      ok = p.Number(value, arg, 0, f.xoff_after);
    } else if (arg == "--xon-after") {
      ok = p.Number(value, arg, 0, f.xon_after_ms);
    } else if (arg == "--stall-byte") {
      ok = p.Number(value, arg, 0, number, 16) && number <= 0xFF && number != 0x11;
      if (!ok && p.error.empty()) p.error = "--stall-byte is one byte other than XON (11)";
      f.stall_byte = static_cast<int>(number);
    } else {
      return fail("unknown option " + arg);
    }
    if (!ok) return fail(p.error);
  }
  if (o.dir.empty()) return fail("--dir is required");
  if (o.hold_bytes > 0 && !o.pace) return fail("--hold needs --pace");
  return true;
}

}  // namespace zsim
