// The simulated Zaurus as a strict receiver: a sender that writes exactly
// the bytes of each case (tools/raw_sender.h) on the simulator's pty, and
// what the simulator answers, refuses, stores and reports.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/sim_process.h"
#include "support/pattern.h"
#include "support/temp_dir.h"
#include "tools/raw_sender.h"

namespace korvend::test {
namespace {

using Clock = std::chrono::steady_clock;

// The number 0xFFFF marks the final block. Its bytes are FF FF 01 40 FE 00 03 61 62 63 26 01: the
// payload adds up to 294, or 0x126, sent low byte first.
const std::string kFinal_Abc = Frame(0xFFFF, "abc");
// Exactly 512 bytes, the one length the simulator takes for a numbered block.
const std::string kBlock_1 = Frame(1, Pattern(512));
// The length is given because the string would otherwise end at the zero byte and hold only 1A.
const std::string kEnd_Mark("\x1A\x00", 2);

// One message from the sender, and the bytes it must get back (none read
// when empty).
struct Step {
  std::string send;
  std::string reply;
};

// One complete run of the simulator: how it is started, how the sender sets its line, what goes
// back and forth, and how it must end.
struct Script_Case {
  const char* name;
  std::vector<std::string> options;
  Raw_Line_Params line;
  std::vector<Step> steps;
  int status;              // the simulator's exit status
  const char* log_text;    // a line it must print
  std::string received;    // what it stored, checked when status is 0
};

// GoogleTest finds this by argument lookup and prints the row's name, where it would otherwise
// dump the bytes of the whole object.
void PrintTo(const Script_Case& c, std::ostream* os) { *os << c.name; }

// Asks for leave to send one block. The simulator wants a request before every frame, so the rows
// alternate Request and Block.
Step Request() { return {kEnq, kSyn_Reply}; }
// Sends the data header and the frame in a single write. The reply is a parameter for the fault
// rows, where other bytes come before the ACK.
Step Block(const std::string& frame, const std::string& reply = kAck_Reply) { return {kData_Header + frame, reply}; }
// Expects no answer, so nothing is read after it. It belongs last in a row, because the simulator
// closes the line on a refusal.
Step Refused(const std::string& bytes) { return {bytes, ""}; }

std::vector<Script_Case> Cases() {
  const std::string p512 = Pattern(512);
  std::string other = p512;
  // Flips one bit but keeps the length, and Frame works out a matching checksum. The block is then
  // valid by itself and differs from block 1 only in content.
  other[100] ^= 1;
  const Raw_Line_Params fast{B19200, true, false, false};
  // No parity at all: Raw_Sender sets PARENB and PARODD together or not at all.
  const Raw_Line_Params even{B9600, false, false, false};
  const Raw_Line_Params flow{B9600, true, true, false};
  // The fields are speed, odd parity, XON/XOFF and IXANY. Some of these lines have equal values,
  // and the method decides which rule they break: flow fails on the optical line for its XON/XOFF,
  // while the same settings as odd_cable fail on the cable for their parity.
  const Raw_Line_Params ixany{B9600, false, true, true};
  const Raw_Line_Params no_ixon{B9600, false, false, false};
  const Raw_Line_Params odd_cable{B9600, true, true, false};
  // The "W" record gives the column widths 8 and 4, and the "A" records align left and right. So
  // "abcd","12" must be shown as |abcd    |  12|.
  const std::string viewer_data =
      "\"F\",\"1\",\" \",\"DATA               1996/07/21 09:05\",\"2\",\"2\"\r\n\"W\",\"8\",\"4\"\r\n"
      "\"A\",\"l\",\"r\"\r\n\"D\",\"abcd\",\"12\"\r\n\"A\",\"l\",\"r\"\r\n\"D\",\"efghijkl\",\"3\"\r\n";
  // The lengths 511, 512 and 513 test both sides of the limits: a numbered block has exactly 512
  // bytes and a final one at most 511. Data that fills its last block therefore still needs a
  // final block, which may be empty, as in NumberedBlockAgainIsStoredOnce. A repeated block is
  // acknowledged again but stored once, and only if its bytes are the same. The block count in a
  // refusal is the simulator's own, so number 1 sent again with other bytes is refused as block 2.
  return {
      {"TwoBlocks", {}, Optical_Line(), {Request(), Block(kBlock_1), Request(), Block(kFinal_Abc)}, 0,
       "transfer complete: 2 blocks (1 numbered and the final block of 3 bytes)", p512 + "abc"},
      {"FinalBlockAgainIsStoredOnce", {}, Optical_Line(),
       {Request(), Block(kFinal_Abc), Request(), Block(kFinal_Abc)}, 0, "a repeat of block 1, already received",
       "abc"},
      {"NumberedBlockAgainIsStoredOnce", {}, Optical_Line(),
       {Request(), Block(kBlock_1), Request(), Block(kBlock_1), Request(), Block(Frame(0xFFFF, ""))}, 0,
       "a repeat of block 1, already received", p512},
      {"DataWithoutSyn", {}, Optical_Line(), {Refused(kData_Header + kFinal_Abc)}, 1,
       "refused: block 1: a data header without a SYN", ""},
      {"SecondFrameOnOneSyn", {}, Optical_Line(), {Request(), Block(kBlock_1), Refused(kData_Header + kFinal_Abc)},
       1, "refused: block 2: a data header without a SYN", ""},
      {"RequestWithThreeLeadingZeros", {}, Optical_Line(), {Refused(std::string("\x00\x00\x00\x96\x82\x05", 6))},
       1, "refused: expected a connection request (00 00 00 00 96 82 05) or a data header", ""},
      {"DataHeaderWithAWrongLastByte", {}, Optical_Line(),
       {Request(), Refused(std::string("\x00\x00\x00\x00\x96\x81\x11", 7))}, 1,
       "got 00 00 00 00 96 81 11", ""},
      {"BlockTwoFirst", {}, Optical_Line(), {Request(), Refused(kData_Header + Frame(2, p512))}, 1,
       "refused: block 1: number 2, expected 1 or FF FF", ""},
      {"NumberedBlockOf511", {}, Optical_Line(), {Request(), Refused(kData_Header + Frame(1, Pattern(511)))}, 1,
       "refused: block 1: a numbered block of 511 bytes, not 512", ""},
      {"FinalBlockOf512", {}, Optical_Line(), {Request(), Refused(kData_Header + Frame(0xFFFF, p512))}, 1,
       "refused: block 1: a final block of 512 bytes (at most 511)", ""},
      {"FrameOf513", {}, Optical_Line(), {Request(), Refused(kData_Header + Frame(1, Pattern(513)))}, 1,
       "refused: block 1: a frame of 513 bytes", ""},
      {"BlockAfterTheFinal", {}, Optical_Line(),
       {Request(), Block(kFinal_Abc), Request(), Refused(kData_Header + kBlock_1)}, 1,
       "refused: block 2: a block after the final block", ""},
      {"SameNumberOtherBytes", {}, Optical_Line(),
       {Request(), Block(kBlock_1), Request(), Refused(kData_Header + Frame(1, other))}, 1,
       "refused: block 2: block number 1 again, with other bytes", ""},
      {"OpticalAt19200", {}, fast, {Refused(kEnq)}, 1,
       "refused: wrong line settings: the line runs at 19200 bit/s; the optical line is 9600 bit/s", ""},
      {"OpticalWithoutOddParity", {}, even, {Refused(kEnq)}, 1, "refused: wrong line settings: no odd parity", ""},
      {"OpticalWithXonXoff", {}, flow, {Refused(kEnq)}, 1,
       "refused: wrong line settings: XON/XOFF flow control is on", ""},
      {"IrCommanderWithOddParity", {}, Optical_Line(), {Refused("@")}, 1,
       "refused: wrong line settings: odd parity; the IR commander's line", ""},
      {"LineCheckOff", {"--no-line-check"}, fast, {Request(), Block(kFinal_Abc)}, 0, "transfer complete", "abc"},
      {"CodeInTheSynWait", {"--syn-wait-code", "1:41"}, Optical_Line(),
       {{kEnq, "\x96\x82\x41" + kSyn_Reply}, Block(kFinal_Abc)}, 0, "after the reply code 41 (fault)", "abc"},
      {"CodeInTheAckWait", {"--ack-wait-code", "1:05"}, Optical_Line(),
       {Request(), Block(kFinal_Abc, "\x96\x82\x05" + kAck_Reply)}, 0, "after the reply code 05 (fault)", "abc"},
      {"StaleSynBeforeEveryAck", {"--stale-syn"}, Optical_Line(),
       {Request(), Block(kBlock_1, kSyn_Reply + kAck_Reply), Request(), Block(kFinal_Abc, kSyn_Reply + kAck_Reply)},
       0, "after a stale SYN (fault)", p512 + "abc"},
      {"Cable", {"--method", "cable"}, Cable_Line(), {{"ab\r\n" + kEnd_Mark, ""}}, 0, "end mark 1A 00 after 4 bytes",
       "ab\r\n"},
      {"CableShownAsTheViewersTable", {"--method", "cable", "--table"}, Cable_Line(),
       {{viewer_data + kEnd_Mark, ""}}, 0, "|abcd    |  12|\n|efghijkl|   3|", viewer_data},
      {"CableWithoutIxon", {"--method", "cable"}, no_ixon, {Refused("ab")}, 1,
       "refused: wrong line settings: the sender does not stop at XOFF (no IXON)", ""},
      // A QEMU guest's line shows no flow control on the pty; the rest is still checked.
      {"CableWithoutIxonFromAQemuGuest", {"--method", "cable", "--qemu-line"}, no_ixon,
       {{"ab" + kEnd_Mark, ""}}, 0, "no parity, 1 stop bit, flow control not seen (set inside the guest)", "ab"},
      {"CableWithOddParityFromAQemuGuest", {"--method", "cable", "--qemu-line"}, odd_cable, {Refused("ab")}, 1,
       "refused: wrong line settings: odd parity", ""},
      {"OpticalWithXonXoffFromAQemuGuest", {"--qemu-line"}, flow, {Request(), Block(kFinal_Abc)}, 0,
       "odd parity, 1 stop bit, flow control not seen", "abc"},
      {"CableWithOddParity", {"--method", "cable"}, odd_cable, {Refused("ab")}, 1,
       "refused: wrong line settings: odd parity", ""},
      {"CableAtAnotherSpeed", {"--method", "cable", "--speed", "19200"}, Cable_Line(), {Refused("ab")}, 1,
       "refused: wrong line settings: the line runs at 9600 bit/s, not the 19200 bit/s set", ""},
      {"CableWithIxany", {"--method", "cable"}, ixany, {Refused("ab")}, 1,
       "refused: wrong line settings: IXANY is set", ""},
      {"CableWithIxanyAllowed", {"--method", "cable", "--allow-ixany"}, ixany, {{"ab" + kEnd_Mark, ""}}, 0,
       "transfer complete", "ab"},
      {"CableAtASpeedOutsideTheList", {"--method", "cable"}, Cable_Line(B115200), {Refused("ab")}, 1,
       "refused: wrong line settings: the line runs at 115200 bit/s; the cable line is", ""},
  };
}

class Sim_Script : public ::testing::TestWithParam<Script_Case> {};

// Plays the steps in lockstep, each one sent whole and answered before the next, then checks the
// exit status, the log and, after a success, the stored bytes.
TEST_P(Sim_Script, AnswersStoresOrRefuses) {
  const Script_Case& c = GetParam();
  Temp_Dir dir;
  Sim_Process sim(dir, c.options);
  // The simulator has to be up first: the sender resolves com1 once, in its constructor, and stays
  // unopened if the link is not there.
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Raw_Sender sender(dir.Path() / "com1", c.line);
  ASSERT_TRUE(sender.Ok());
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    // A short write means that the line was held or lost, and later steps would then fail for
    // reasons that have nothing to do with the row.
    ASSERT_EQ(sender.Write(step.send), step.send.size()) << "step " << i << "\n" << sim.Log();
    if (!step.reply.empty()) {
      // Reads only as many bytes as are expected. A surplus byte stays queued and turns up at the
      // start of the next reply that is read.
      ASSERT_EQ(sender.Read(step.reply.size()), step.reply) << "step " << i << "\n" << sim.Log();
    }
  }
  if (c.status != 0) {
    // Must come before Close: once the descriptor is gone, Hangs_Up no longer looks at the line
    // and just returns what it has already seen.
    EXPECT_TRUE(sender.Hangs_Up()) << "a refusal closes the line\n" << sim.Log();
  }
  // The final block does not end the run, since the simulator goes on to answer a repeat or refuse
  // a further block. The sender therefore closes the line before waiting for the exit.
  sender.Close();
  EXPECT_EQ(sim.Wait_Exit(5000), c.status) << sim.Log();
  // Looks for a part of the log, so a row may give only the beginning or the middle of a line.
  EXPECT_NE(sim.Log().find(c.log_text), std::string::npos) << sim.Log();
  if (c.status == 0) {
    EXPECT_EQ(sim.Received(), c.received);
  }
}

// The names become part of the test names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Sim_Script, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs once for each method with a fresh directory, so that no log or stored file carries over
// from the first run to the second.
TEST(Zaurus_Sim, LineLostAtTheFirstRequest) {
  for (const char* method : {"opt", "cable"}) {
    Temp_Dir dir;
    Sim_Process sim(dir, {"--method", method, "--vanish-before-frame"});
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    // The comparison goes through std::string because == on two character pointers would compare
    // addresses, not text.
    Raw_Sender sender(dir.Path() / "com1", std::string(method) == "opt" ? Optical_Line() : Cable_Line());
    ASSERT_TRUE(sender.Ok());
    // The cable method has no requests; there these seven bytes are simply the first data to
    // arrive.
    ASSERT_EQ(sender.Write(kEnq), kEnq.size());
    EXPECT_TRUE(sender.Hangs_Up()) << method;
    EXPECT_EQ(sender.Read(3, 300), "") << method;
    EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
    EXPECT_NE(sim.Log().find("the line goes away now"), std::string::npos) << sim.Log();
    EXPECT_EQ(sim.Received(), "") << method;
  }
}

// True once the simulator's log holds `text`, within `ms`.
bool Log_Shows(const Sim_Process& sim, const std::string& text, int ms = 5000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  // Looks before it checks the time, so the log is searched at least once however short the limit
  // is. The whole log is fetched anew on each round, so text that has just been added is found.
  while (sim.Log().find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The sender closes the line and opens it again at once, with other
// settings, while the simulator is slow to look (--slow-poll): the hang-up
// is gone before it is seen. The simulator must still see the new opening,
// log it and check its settings.
struct Reopen_Case {
  const char* name;
  Raw_Line_Params first_line;
  Step first;
  const char* first_seen;  // logged once the simulator has taken `first`
  Raw_Line_Params second_line;
  std::vector<Step> second;
  int status;
  const char* log_text;  // logged after the first opening's line
};

void PrintTo(const Reopen_Case& c, std::ostream* os) { *os << c.name; }

// A fixture of its own, because a parameterised fixture is tied to one parameter type.
class Sim_Reopen : public ::testing::TestWithParam<Reopen_Case> {};

TEST_P(Sim_Reopen, TheNewOpeningIsSeen) {
  const Reopen_Case& c = GetParam();
  Temp_Dir dir;
  // With 300 ms between looks, a close and reopen that follow each other directly normally fall
  // between two of them.
  Sim_Process sim(dir, {"--slow-poll", "300"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  {
    // Lives only in this block: its destructor closes the device at the closing brace, directly
    // before the second sender opens it.
    Raw_Sender sender(dir.Path() / "com1", c.first_line);
    ASSERT_TRUE(sender.Ok());
    ASSERT_EQ(sender.Write(c.first.send), c.first.send.size());
    if (!c.first.reply.empty()) {
      ASSERT_EQ(sender.Read(c.first.reply.size()), c.first.reply) << sim.Log();
    }
    // Without this wait the reopen could come before the simulator had looked even once, and it
    // would have no first opening to tell from the second.
    ASSERT_TRUE(Log_Shows(sim, c.first_seen)) << sim.Log();
  }  // closed, and at once opened again:
  Raw_Sender sender(dir.Path() / "com1", c.second_line);
  ASSERT_TRUE(sender.Ok());
  for (std::size_t i = 0; i < c.second.size(); ++i) {
    const Step& step = c.second[i];
    ASSERT_EQ(sender.Write(step.send), step.send.size()) << "step " << i << "\n" << sim.Log();
    if (!step.reply.empty()) {
      // Each answer can be late by a slow poll, so this allows more than the default two seconds.
      ASSERT_EQ(sender.Read(step.reply.size(), 3000), step.reply) << "step " << i << "\n" << sim.Log();
    }
  }
  if (c.status != 0) {
    EXPECT_TRUE(sender.Hangs_Up(3000)) << "a refusal closes the line\n" << sim.Log();
  }
  sender.Close();
  EXPECT_EQ(sim.Wait_Exit(8000), c.status) << sim.Log();
  const std::string log = sim.Log();
  const auto first_opening = log.find("line opened: ");
  ASSERT_NE(first_opening, std::string::npos) << log;
  // Starts one character after the first opening's line, so that line cannot be the match. This
  // matters where the expected text itself begins with "line opened: ".
  EXPECT_NE(log.find(c.log_text, first_opening + 1), std::string::npos) << log;
  if (c.status == 0) {
    // Only the second opening's payload may be stored. The bytes the IR commander sent first must
    // not appear in it.
    EXPECT_EQ(sim.Received(), "abc");
  }
}

// "@\x01" and "a!" are separate literals because a hexadecimal escape takes in every hex digit
// after it: \x01a would be the single byte 1A. In the second row the first opening has already
// been given its SYN, so the data that follows is in order and the speed alone causes the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sim_Reopen,
    ::testing::Values(
        Reopen_Case{"IrCommanderThenOptical", {B9600, false, false, false}, {"@\x01" "a!", ""},
                    "the IR commander's initialisation", Optical_Line(), {Request(), Block(kFinal_Abc)}, 0,
                    "line opened: 9600 bit/s, 8 data bits, odd parity"},
        Reopen_Case{"OpticalThenTooFast", Optical_Line(), Request(), "block 1: answered SYN",
                    {B19200, true, false, false}, {Refused(kData_Header + kFinal_Abc)}, 1,
                    "refused: wrong line settings: the line runs at 19200 bit/s"}),
    [](const auto& info) { return std::string(info.param.name); });

// The IR commander's last bytes are read only after the sender has set its
// old settings back for its close, and the reopen again hides the hang-up:
// those bytes still belong to the IR commander's opening.
TEST(Zaurus_Sim, IrBytesReadAfterTheSettingsWereSetBack) {
  Temp_Dir dir;
  Sim_Process sim(dir, {"--slow-poll", "300"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  {
    Raw_Sender ir(dir.Path() / "com1", {B9600, false, false, false});
    ASSERT_TRUE(ir.Ok());
    ASSERT_EQ(ir.Write("@"), 1u);
    // Makes sure that the opening is logged with the IR commander's settings before they change.
    // Only "@" has been sent so far, which leaves the other three bytes for a later look.
    ASSERT_TRUE(Log_Shows(sim, "line opened: 9600 bit/s, 8 data bits, no parity")) << sim.Log();
    ASSERT_EQ(ir.Write("\x01" "a!"), 3u);
    // Follows the write at once, so the simulator's next look normally finds the three bytes
    // together with a speed of 38400 that they were not sent at.
    ASSERT_TRUE(ir.Set({B38400, false, false, false}));
    // Longer than two polls of 300 ms, so the bytes are read while this sender still has the line
    // open and not after the reopen.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  Raw_Sender sender(dir.Path() / "com1", Optical_Line());
  ASSERT_TRUE(sender.Ok());
  ASSERT_EQ(sender.Write(kEnq), kEnq.size());
  // Request and Block played by hand, with the longer wait the slow poll needs.
  ASSERT_EQ(sender.Read(3, 3000), kSyn_Reply) << sim.Log();
  ASSERT_EQ(sender.Write(kData_Header + kFinal_Abc), kData_Header.size() + kFinal_Abc.size());
  ASSERT_EQ(sender.Read(3, 3000), kAck_Reply) << sim.Log();
  sender.Close();
  EXPECT_EQ(sim.Wait_Exit(8000), 0) << sim.Log();
  const std::string log = sim.Log();
  const auto ir_bytes = log.find("the IR commander's initialisation");
  ASSERT_NE(ir_bytes, std::string::npos) << log;
  // The search starts at the IR commander's line, so the order is tested too: its bytes must be
  // logged before the optical opening.
  EXPECT_NE(log.find("line opened: 9600 bit/s, 8 data bits, odd parity", ir_bytes), std::string::npos) << log;
  EXPECT_EQ(sim.Received(), "abc");
}

// More than a pty holds on its way, in lines.
std::string Stream(std::size_t size) {
  std::string s;
  // Each line is 46 equal letters and a line end, 48 bytes in all, and the letter moves on from
  // line to line, so a lost or swapped line changes the text. The last line is cut to fit:
  // Stream(100) is two full lines and "cccc". The text never contains 1A, so the end mark appended
  // to it is the only one.
  for (int i = 0; s.size() < size; ++i) s += std::string(46, static_cast<char>('a' + i % 26)) + "\r\n";
  s.resize(size);
  return s;
}

TEST(Zaurus_Sim, XoffAfterExactlyNBytesOfOneWrite) {
  Temp_Dir dir;
  // The limit of 300 falls inside a single write of 1002 bytes, so the simulator has to stop at
  // the exact byte and not at the end of whatever one read gives it. XON follows after 300 ms.
  Sim_Process sim(dir, {"--method", "cable", "--xoff-after", "300", "--xon-after", "300"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Raw_Sender sender(dir.Path() / "com1", Cable_Line());
  ASSERT_TRUE(sender.Ok());
  const std::string text = Stream(1000);
  // The five seconds cover the stall. The 2 is the length of the end mark.
  ASSERT_EQ(sender.Write(text + kEnd_Mark, 5000), text.size() + 2);
  sender.Close();
  EXPECT_EQ(sim.Wait_Exit(5000), 0) << sim.Log();
  EXPECT_NE(sim.Log().find("sent XOFF after 300 bytes"), std::string::npos) << sim.Log();
  EXPECT_EQ(sim.Received(), text);
}

// During an XOFF stall the simulator sends a byte other than XON: a sender
// whose output restarts on any byte goes on before XON and is refused.
TEST(Zaurus_Sim, AByteOtherThanXonDuringTheStall) {
  for (const bool ixany : {false, true}) {
    Temp_Dir dir;
    // --allow-ixany is needed for the second round, which would otherwise be refused for its
    // settings before any stall began. The stall byte is hexadecimal, so 41 is the "A" read below.
    Sim_Process sim(dir, {"--method", "cable", "--allow-ixany", "--xoff-after", "100", "--stall-byte", "41",
                          "--xon-after", "1500"});
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    Raw_Line_Params line = Cable_Line();
    line.ixany = ixany;
    Raw_Sender sender(dir.Path() / "com1", line);
    ASSERT_TRUE(sender.Ok());
    // Exactly as long as the XOFF limit, so the stall begins after this write and before the rest
    // is sent.
    const std::string head = Stream(100);
    ASSERT_EQ(sender.Write(head), head.size());
    // The line takes XOFF itself; the stray byte reaches the sender as data.
    EXPECT_EQ(sender.Read(1, 2000), "A") << sim.Log();
    const std::string rest = Stream(400) + kEnd_Mark;
    // The count is not checked, because with IXANY the simulator may refuse and close the line
    // partway. The three seconds outlast the stall of 1.5 seconds, so the sender without IXANY can
    // finish after XON.
    sender.Write(rest, 3000);
    sender.Close();
    EXPECT_EQ(sim.Wait_Exit(5000), ixany ? 1 : 0) << sim.Log();
    const std::string log = sim.Log();
    EXPECT_NE(log.find("sent the byte 41 during the XOFF stall"), std::string::npos) << log;
    // One line tests both rounds: the refusal must be in the log with IXANY and must be absent
    // without it.
    EXPECT_EQ(log.find("refused: bytes came during the XOFF stall") != std::string::npos, ixany) << log;
  }
}

// Paced, 960 bytes at 9600 bit/s without parity take a second to cross.
TEST(Zaurus_Sim, PacedAtTheLineRate) {
  for (const bool pace : {false, true}) {
    Temp_Dir dir;
    std::vector<std::string> options = {"--method", "cable"};
    if (pace) options.push_back("--pace");
    Sim_Process sim(dir, options);
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    Raw_Sender sender(dir.Path() / "com1", Cable_Line());
    ASSERT_TRUE(sender.Ok());
    // With the end mark this makes 960 bytes. Without parity a byte takes 10 bits, counting the
    // start and stop bits, so 9600 bit/s carries 960 bytes a second.
    const std::string text = Stream(958);
    const auto start = Clock::now();
    ASSERT_EQ(sender.Write(text + kEnd_Mark), text.size() + 2);
    sender.Close();
    EXPECT_EQ(sim.Wait_Exit(5000), 0) << sim.Log();
    // Measured up to the simulator's exit, not the end of the write, which can return while bytes
    // are still waiting in the pty.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (pace) {
      // 10 ms under the calculated second. The unpaced round must stay below the same mark, which
      // shows that the delay comes from --pace.
      EXPECT_GE(took, 990) << sim.Log();
    } else {
      EXPECT_LT(took, 990) << sim.Log();
    }
    EXPECT_EQ(sim.Received(), text);
  }
}

// The adapter's small buffer: paced, the simulator holds the line with XOFF
// while it is full and lets it go on with XON, and nothing is lost.
TEST(Zaurus_Sim, PacedAdapterBufferHoldsTheLine) {
  Temp_Dir dir;
  // --hold is accepted only together with --pace. The text is more than nine times the 256 bytes
  // the buffer holds.
  Sim_Process sim(dir, {"--method", "cable", "--pace", "--hold", "256"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  // 19200 bit/s needs no --speed, which only ties the cable line to one speed. At 1920 bytes a
  // second the 2402 bytes take about 1.25 seconds.
  Raw_Sender sender(dir.Path() / "com1", Cable_Line(B19200));
  ASSERT_TRUE(sender.Ok());
  const std::string text = Stream(2400);
  ASSERT_EQ(sender.Write(text + kEnd_Mark, 5000), text.size() + 2);
  sender.Close();
  EXPECT_EQ(sim.Wait_Exit(5000), 0) << sim.Log();
  EXPECT_NE(sim.Log().find("sent XOFF (the adapter's buffer is full)"), std::string::npos) << sim.Log();
  // Both messages are needed: XOFF shows that the buffer filled up, and XON that the line was let
  // go again before the end.
  EXPECT_NE(sim.Log().find("sent XON (the adapter's buffer has room)"), std::string::npos) << sim.Log();
  EXPECT_EQ(sim.Received(), text);
}

}  // namespace
}  // namespace korvend::test
