/*
 * Turns the command line into an Options record and holds the help text. Parse_Options walks the
 * arguments from left to right, looks an option up by its exact name, first among those without a
 * value and then among those with one, and writes straight into the caller's Options. An option
 * with a value gets a fresh Parser, which checks the text and leaves a message when it refuses.
 * The first refusal ends the parse, and what was stored before it stays.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace zsim {

// The defaults quoted here (such as port 1 and 60 seconds) are written out by hand; the real ones
// stand in Options and in kValued, so a change there needs the same change here.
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

// One option being read: its name and, for an option that takes one, its
// value; `error` tells what was wrong with them.
struct Parser {
  std::string option;
  std::string value;
  std::string error;

  bool Fail(std::string text) {
    error = std::move(text);
    return false;
  }
  // Accepts the text only if strtol used all of it and the result is at least `min`. In base 10,
  // "12x" stops at the x and is refused; in base 16, "1A" gives 26. `number` is written even on a
  // refusal, so callers test the result first.
  bool Number(const std::string& text, long min, long& number, int base = 10) {
    char* end = nullptr;
    // strtol reports an out-of-range number through errno and never resets it, so a value left
    // from an earlier call would refuse a good number.
    errno = 0;
    number = std::strtol(text.c_str(), &end, base);
    // The empty text needs its own test: strtol then leaves `end` at the terminating NUL, which
    // would look like a number read to its end.
    if (text.empty() || *end != '\0' || errno != 0 || number < min) {
      return Fail("bad number \"" + text + "\" for " + option);
    }
    return true;
  }
  template <typename Integer>
  bool Number(long min, Integer& out, int base = 10) {
    long number = 0;
    const bool ok = Number(value, min, number, base);
    out = static_cast<Integer>(number);
    return ok;
  }
  // A block number for a set of blocks.
  bool Block(std::set<int>& blocks) {
    long block = 0;
    if (!Number(value, 1, block)) return false;
    blocks.insert(static_cast<int>(block));
    return true;
  }
  // "N" or "N:M" (M in `base`) for block N; N alone gives M `fallback`, and
  // is refused when `fallback` is nothing. An M above `max` is refused with
  // no error set: the caller tells why.
  bool Block_And(std::map<int, int>& blocks, std::optional<long> fallback, int base = 10,
                 long max = std::numeric_limits<long>::max()) {
    // The first colon splits the value: "3:16" stores 22 for block 3 in base 16, and 16 in base
    // 10. An empty part, as in "3:" or ":16", is refused by Number. Nothing is stored until both
    // numbers have passed.
    const auto colon = value.find(':');
    long block = 0;
    long second = 0;
    if (colon == std::string::npos) {
      if (!fallback) {
        return Fail(option + " needs N:" + (base == 16 ? "HH" : "MS"));
      }
      // The fallback skips the lower limit of 0 that a typed number must meet. So --no-syn can
      // store -1, which cannot be typed as a count.
      second = *fallback;
      if (!Number(value, 1, block)) return false;
    } else if (!Number(value.substr(0, colon), 1, block) ||
               !Number(value.substr(colon + 1), 0, second, base)) {
      return false;
    }
    if (second > max) return false;
    blocks[static_cast<int>(block)] = static_cast<int>(second);
    return true;
  }
  // A reply code for block N, as N:HH.
  bool Code(std::map<int, int>& blocks) {
    // For "2:1FF" the second number is 511, above 0xFF, so Block_And returns false with `error`
    // still empty and the message is set here. For "2:XY" Number has already set its own message,
    // which is kept.
    if (Block_And(blocks, std::nullopt, 16, 0xFF)) return true;
    return error.empty() ? Fail("a reply code is one byte, 00 to FF") : false;
  }
  // A byte in hex, 00 to FF, and not `unless`; `message` when it is not.
  bool Byte(int& out, int unless, const char* message) {
    long number = 0;
    if (!Number(value, 0, number, 16)) return false;
    if (number > 0xFF || number == unless) return Fail(message);
    out = static_cast<int>(number);
    return true;
  }
};

// The options without a value, and what each sets.
struct Flag {
  const char* name;
  void (*set)(Options&);
};
const Flag kFlags[] = {
    {"--quiet", [](Options& o) { o.quiet = true; }},
    {"--show", [](Options& o) { o.show = true; }},
    {"--table", [](Options& o) { o.table = true; }},
    {"--pace", [](Options& o) { o.pace = true; }},
    {"--no-line-check", [](Options& o) { o.line_check = false; }},
    {"--allow-ixany", [](Options& o) { o.ixany_check = false; }},
    {"--qemu-line", [](Options& o) { o.qemu_line = true; }},
    {"--stale-syn", [](Options& o) { o.faults.stale_syn = true; }},
    {"--vanish-before-frame", [](Options& o) { o.faults.vanish_before_frame = true; }},
};

// The options with a value, and how each reads it (false: refused, with
// the parser's error set).
struct Valued {
  const char* name;
  bool (*read)(Parser&, Options&);
};
// A reader that returns false must have set the parser's error, the only explanation Parse_Options
// passes on. The minimum of 4 for --hold keeps the low mark in Stream_Receiver, a quarter of the
// size in whole numbers, at 1 or more: 4 / 4 is 1, while 3 / 4 would be 0.
const Valued kValued[] = {
    {"--dir",
     [](Parser& p, Options& o) {
       o.dir = p.value;
       return true;
     }},
    {"--port", [](Parser& p, Options& o) { return p.Number(1, o.port); }},
    {"--method",
     [](Parser& p, Options& o) {
       if (p.value != "opt" && p.value != "cable") return p.Fail("--method is opt or cable");
       o.method = p.value == "cable" ? Method::Cable : Method::Optical;
       return true;
     }},
    {"--out",
     [](Parser& p, Options& o) {
       o.out = p.value;
       return true;
     }},
    {"--timeout",
     [](Parser& p, Options& o) {
       char* end = nullptr;
       o.timeout_s = std::strtod(p.value.c_str(), &end);
       // An empty value makes strtod return 0 with `end` at the NUL, so the second test refuses
       // it. Written as !(x > 0), that test also refuses NaN, which x <= 0 would let through.
       if (*end != '\0' || !(o.timeout_s > 0)) return p.Fail("bad --timeout");
       return true;
     }},
    {"--hold", [](Parser& p, Options& o) { return p.Number(4, o.hold_bytes); }},
    {"--speed", [](Parser& p, Options& o) { return p.Number(1, o.speed); }},
    {"--slow-poll", [](Parser& p, Options& o) { return p.Number(1, o.slow_poll_ms); }},
    {"--no-syn", [](Parser& p, Options& o) { return p.Block_And(o.faults.no_syn, -1); }},
    {"--can-syn", [](Parser& p, Options& o) { return p.Block(o.faults.can_syn); }},
    {"--nak", [](Parser& p, Options& o) { return p.Block_And(o.faults.nak, 1); }},
    {"--can-ack", [](Parser& p, Options& o) { return p.Block(o.faults.can_ack); }},
    {"--noise", [](Parser& p, Options& o) { return p.Block(o.faults.noise); }},
    {"--late-syn", [](Parser& p, Options& o) { return p.Block_And(o.faults.late_syn, std::nullopt); }},
    {"--late-ack", [](Parser& p, Options& o) { return p.Block_And(o.faults.late_ack, std::nullopt); }},
    {"--syn-wait-code", [](Parser& p, Options& o) { return p.Code(o.faults.code_in_syn_wait); }},
    {"--ack-wait-code", [](Parser& p, Options& o) { return p.Code(o.faults.code_in_ack_wait); }},
    {"--vanish-after", [](Parser& p, Options& o) { return p.Number(0, o.faults.vanish_after); }},
    {"--xoff-after", [](Parser& p, Options& o) { return p.Number(0, o.faults.xoff_after); }},
    {"--xon-after", [](Parser& p, Options& o) { return p.Number(0, o.faults.xon_after_ms); }},
    {"--stall-byte",
     [](Parser& p, Options& o) {
       // XON is excluded because it would itself restart the sender; bytes that came afterwards
       // would then tell nothing about IXANY.
       return p.Byte(o.faults.stall_byte, 0x11, "--stall-byte is one byte other than XON (11)");
     }},
};

}  // namespace

bool Parse_Options(int argc, char** argv, Options& o, std::string& error, bool& help) {
  help = false;
  const auto fail = [&](std::string text) {
    error = std::move(text);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help ends the parse with true at once, before --dir is required, so the caller has to look
    // at `help` before it uses the options. Arguments after it are not read, but a wrong one
    // before it has already failed.
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    }
    const Flag* flag =
        std::find_if(std::begin(kFlags), std::end(kFlags), [&](const Flag& f) { return arg == f.name; });
    if (flag != std::end(kFlags)) {
      flag->set(o);
      continue;
    }
    // Must come before argv[++i] is read. The increment also keeps the value from being taken as
    // an option in the next round, so "--out --quiet" names a file --quiet.
    if (i + 1 >= argc) return fail("missing value for " + arg);
    Parser p{arg, argv[++i], ""};
    const Valued* valued =
        std::find_if(std::begin(kValued), std::end(kValued), [&](const Valued& v) { return arg == v.name; });
    if (valued == std::end(kValued)) return fail("unknown option " + arg);
    if (!valued->read(p, o)) return fail(p.error);
  }
  // Tested after the loop so that the order of the options does not matter: --hold may stand
  // before --pace. An empty --dir value counts as none given.
  if (o.dir.empty()) return fail("--dir is required");
  if (o.hold_bytes > 0 && !o.pace) return fail("--hold needs --pace");
  return true;
}

}  // namespace zsim
