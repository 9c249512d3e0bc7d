// The simulated Zaurus's command line: what each option sets, and the
// message for each kind of bad usage.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zaurus_sim/options.h"

namespace zsim {
namespace {

// Everything one call of Parse_Options gives back, kept together so that a test can look at the
// result, the help flag, the message and the options after one call. The options start as a
// default-built Options, so the defaults test sees what that type and the parser leave there when
// almost nothing is set.
struct Parsed {
  bool ok = false;
  bool help = false;
  std::string error;
  Options options;
};

// Builds a command line as main would get it: the program's name goes in front as argv[0], then a
// pointer to each string is collected. The insert has to come first, because it can move the
// strings and would leave earlier pointers dangling. There is no closing null pointer, so the
// parser must go by the count. The strings end with this call, so nothing in the result may point
// into them.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "zaurus_sim");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  Parsed p;
  p.ok = Parse_Options(static_cast<int>(argv.size()), argv.data(), p.options, p.error, p.help);
  return p;
}

// Gives only --dir, the one option the parser demands (see the "--dir is required" rows below).
TEST(Sim_Options, DefaultsWithTheDirectoryAlone) {
  const Parsed p = Parse({"--dir", "/tmp/x"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_FALSE(p.help);
  const Options& o = p.options;
  EXPECT_EQ(o.dir, "/tmp/x");
  EXPECT_EQ(o.port, 1);
  EXPECT_EQ(o.method, Method::Optical);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.timeout_s, 60);
  EXPECT_FALSE(o.quiet || o.show || o.table || o.pace || o.qemu_line);
  // These two checks are on unless an option turns them off, the reverse of the flags above.
  EXPECT_TRUE(o.line_check && o.ixany_check);
  EXPECT_EQ(o.hold_bytes, 0);
  EXPECT_EQ(o.speed, 0);
  EXPECT_EQ(o.slow_poll_ms, 0);
  EXPECT_TRUE(o.faults.no_syn.empty() && o.faults.nak.empty() && o.faults.can_syn.empty());
  // -1 stands for "not set" here, because 0 is a value the user can give: the next test passes
  // --vanish-after 0 and expects 0 back.
  EXPECT_EQ(o.faults.vanish_after, -1);
  EXPECT_EQ(o.faults.stall_byte, -1);
}

// Options whose defaults are tested above get a different value here, so an option that was read
// but not stored would show up.
TEST(Sim_Options, EveryOptionSetsItsValue) {
  const Parsed p = Parse({"--dir",
                          "d",
                          "--port",
                          "3",
                          "--method",
                          "cable",
                          "--out",
                          "o.bin",
                          "--timeout",
                          "2.5",
                          "--quiet",
                          "--show",
                          "--table",
                          "--pace",
                          "--hold",
                          "64",
                          "--speed",
                          "19200",
                          "--no-line-check",
                          "--allow-ixany",
                          "--qemu-line",
                          "--slow-poll",
                          "7",
                          "--no-syn",
                          "2",
                          "--no-syn",
                          "3:4",
                          "--can-syn",
                          "5",
                          "--nak",
                          "6",
                          "--nak",
                          "7:2",
                          "--can-ack",
                          "8",
                          "--noise",
                          "9",
                          "--late-syn",
                          "1:300",
                          "--late-ack",
                          "2:400",
                          "--syn-wait-code",
                          "3:1f",
                          "--ack-wait-code",
                          "4:FF",
                          "--stale-syn",
                          "--vanish-before-frame",
                          "--vanish-after",
                          "0",
                          "--xoff-after",
                          "10",
                          "--xon-after",
                          "20",
                          "--stall-byte",
                          "41"});
  ASSERT_TRUE(p.ok) << p.error;
  const Options& o = p.options;
  EXPECT_EQ(o.dir, "d");
  EXPECT_EQ(o.port, 3);
  EXPECT_EQ(o.method, Method::Cable);
  EXPECT_EQ(o.out, "o.bin");
  // 2.5 is exact in binary, so a plain equality is enough. It also shows that fractions of a
  // second are kept.
  EXPECT_EQ(o.timeout_s, 2.5);
  EXPECT_TRUE(o.quiet && o.show && o.table && o.pace && o.qemu_line);
  EXPECT_FALSE(o.line_check || o.ixany_check);
  EXPECT_EQ(o.hold_bytes, 64);
  EXPECT_EQ(o.speed, 19200);
  EXPECT_EQ(o.slow_poll_ms, 7);
  const Fault_Options& f = o.faults;
  // Giving an option again adds an entry instead of replacing the last one. Without a count,
  // --no-syn 2 stores -1, while 3:4 stores 4 for block 3.
  EXPECT_EQ(f.no_syn, (std::map<int, int>{{2, -1}, {3, 4}}));
  EXPECT_EQ(f.can_syn, std::set<int>{5});
  // Here a missing count means 1, not the -1 of --no-syn: "6" gives {6, 1} and "7:2" gives {7, 2}.
  EXPECT_EQ(f.nak, (std::map<int, int>{{6, 1}, {7, 2}}));
  EXPECT_EQ(f.can_ack, std::set<int>{8});
  EXPECT_EQ(f.noise, std::set<int>{9});
  EXPECT_EQ(f.late_syn, (std::map<int, int>{{1, 300}}));
  EXPECT_EQ(f.late_ack, (std::map<int, int>{{2, 400}}));
  // Reply codes are read as hexadecimal, in either letter case: 1f gives 31 and FF gives 255. The
  // number before the colon is decimal.
  EXPECT_EQ(f.code_in_syn_wait, (std::map<int, int>{{3, 0x1F}}));
  EXPECT_EQ(f.code_in_ack_wait, (std::map<int, int>{{4, 0xFF}}));
  EXPECT_TRUE(f.stale_syn && f.vanish_before_frame);
  EXPECT_EQ(f.vanish_after, 0);
  EXPECT_EQ(f.xoff_after, 10);
  EXPECT_EQ(f.xon_after_ms, 20);
  // Hexadecimal as well: "41" is 65, the letter A, whereas the 10 and 20 of the two options before
  // it are decimal.
  EXPECT_EQ(f.stall_byte, 0x41);
}

// Help makes the parse succeed although --dir is missing and --bogus follows, both of which are
// errors in the table below.
TEST(Sim_Options, HelpWinsWhereverItStands) {
  for (const char* help : {"--help", "-h"}) {
    const Parsed p = Parse({"--quiet", help, "--bogus"});
    EXPECT_TRUE(p.ok) << help;
    EXPECT_TRUE(p.help) << help;
  }
}

// Each row breaks one rule and names the exact message. A last option without a value is reported
// as missing its value even when it is unknown; "--bogus 1" gets as far as "unknown option". For
// N:X values the message quotes only the bad half. The reply codes test the upper edge: 100 is 256
// in hexadecimal, one too many, and 100000000 is 2 to the 32nd, which would turn into 0 if it were
// cut to 32 bits.
TEST(Sim_Options, BadUsageIsRefusedWithItsMessage) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "--dir is required"},
      {{"--quiet"}, "--dir is required"},
      {{"--dir"}, "missing value for --dir"},
      {{"--dir", "d", "--bogus"}, "missing value for --bogus"},
      {{"--dir", "d", "--bogus", "1"}, "unknown option --bogus"},
      {{"--dir", "d", "--port", "0"}, "bad number \"0\" for --port"},
      {{"--dir", "d", "--port", "1x"}, "bad number \"1x\" for --port"},
      {{"--dir", "d", "--port", ""}, "bad number \"\" for --port"},
      {{"--dir", "d", "--method", "ir"}, "--method is opt or cable"},
      {{"--dir", "d", "--timeout", "0"}, "bad --timeout"},
      {{"--dir", "d", "--timeout", "1s"}, "bad --timeout"},
      {{"--dir", "d", "--hold", "3", "--pace"}, "bad number \"3\" for --hold"},
      {{"--dir", "d", "--hold", "8"}, "--hold needs --pace"},
      {{"--dir", "d", "--speed", "0"}, "bad number \"0\" for --speed"},
      {{"--dir", "d", "--slow-poll", "0"}, "bad number \"0\" for --slow-poll"},
      {{"--dir", "d", "--no-syn", "0"}, "bad number \"0\" for --no-syn"},
      {{"--dir", "d", "--no-syn", "1:x"}, "bad number \"x\" for --no-syn"},
      {{"--dir", "d", "--can-syn", "0"}, "bad number \"0\" for --can-syn"},
      {{"--dir", "d", "--nak", "x:1"}, "bad number \"x\" for --nak"},
      {{"--dir", "d", "--late-syn", "1"}, "--late-syn needs N:MS"},
      {{"--dir", "d", "--late-ack", "1:-1"}, "bad number \"-1\" for --late-ack"},
      {{"--dir", "d", "--syn-wait-code", "1"}, "--syn-wait-code needs N:HH"},
      {{"--dir", "d", "--ack-wait-code", "1:100"}, "a reply code is one byte, 00 to FF"},
      {{"--dir", "d", "--syn-wait-code", "1:100000000"}, "a reply code is one byte, 00 to FF"},
      {{"--dir", "d", "--ack-wait-code", "1:zz"}, "bad number \"zz\" for --ack-wait-code"},
      {{"--dir", "d", "--vanish-after", "-1"}, "bad number \"-1\" for --vanish-after"},
      {{"--dir", "d", "--stall-byte", "11"}, "--stall-byte is one byte other than XON (11)"},
      {{"--dir", "d", "--stall-byte", "100"}, "--stall-byte is one byte other than XON (11)"},
      {{"--dir", "d", "--stall-byte", "g"}, "bad number \"g\" for --stall-byte"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    // Adds the row's arguments to any failure below, since all the rows share the same
    // expectations.
    SCOPED_TRACE(line);
    const Parsed p = Parse(c.args);
    // Expectations rather than assertions, so one failing row does not hide the ones after it.
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(p.help);
    EXPECT_EQ(p.error, c.error);
  }
}

}  // namespace
}  // namespace zsim
