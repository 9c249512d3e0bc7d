// Port configurations, the port check, line settings and line events.
#include "link/setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "link/comm.h"
#include "link/fake_link.h"
#include "link/line_events.h"
#include "link/messages.h"
#include "link/send_plan.h"

namespace korvend {
namespace {

using test::Fake_Clock;
using test::Fake_Port;
using test::Recording_Link_Host;

// The fake port keeps a record of each opening and the time of each close, so the test can look at
// a port that is already closed again. Check_Port builds the line format from the speed alone:
// 1200 gives "1200,n,8,1", with no parity, 8 data bits and 1 stop bit in every case.
TEST(Check_Port, OpensAndClosesAtTheChosenSpeed) {
  struct Case {
    Port_Target target;
    long bps;
    const char* line_format;
  };
  const std::vector<Case> cases = {{{3, "/dev/ttyS2"}, 1200, "1200,n,8,1"},
                                   {{1, "/dev/ttyUSB0"}, 300, "300,n,8,1"},
                                   {{4, ""}, 19200, "19200,n,8,1"},
                                   {{2, "\\\\.\\COM2"}, 9600, "9600,n,8,1"}};
  for (const auto& c : cases) {
    Fake_Clock clock;
    Fake_Port port{clock};
    Recording_Link_Host host{clock};
    // A device is left in the port beforehand so that the case with an empty device proves
    // something: Check_Port must overwrite the field with the empty string, not merely skip it.
    port.Device = "/dev/left-over";
    EXPECT_TRUE(Check_Port(port, c.target, c.bps, host));
    // This has to be an ASSERT, because the lines below index openings[0].
    ASSERT_EQ(port.openings.size(), 1u);
    EXPECT_EQ(port.openings[0].port, c.target.number);
    EXPECT_EQ(port.Device, c.target.device) << "the device chosen, or none: the port's own lookup";
    EXPECT_EQ(port.openings[0].line_format, c.line_format);
    EXPECT_EQ(port.close_times.size(), 1u);
    EXPECT_FALSE(port.Is_Open());
    EXPECT_TRUE(host.messages.empty());
  }
}

TEST(Check_Port, ClosesAnOpenPortFirst) {
  Fake_Clock clock;
  Fake_Port port{clock};
  Recording_Link_Host host{clock};
  // The port is opened by the test itself first, so the counts below are two each: this opening
  // and the check's own, then the close that comes before the check's open and the one that ends
  // it.
  ASSERT_TRUE(port.Open(nullptr, nullptr));
  EXPECT_TRUE(Check_Port(port, Port_Target{1, ""}, 9600, host));
  EXPECT_EQ(port.openings.size(), 2u);
  EXPECT_EQ(port.close_times.size(), 2u);
}

TEST(Check_Port, EveryFailureSaysWhichDeviceAndWhy) {
  // The five lines, then what COMn is here and the system's reason. The check
  // never fails without a message: the settings screen's save stops on it.
  const std::string five_lines =
      "■指定されたポートは使えません\n\n"
      "　他の機器でポートが利用されているか\n"
      "　ポートが存在しません\n"
      "　他のポートを指定して下さい";
  // Both kinds of failure must give the same text; only the port's own detail tells the user what
  // went wrong.
  for (const Port_Failure failure : {Port_Failure::Unavailable, Port_Failure::Other}) {
    Fake_Clock clock;
    Fake_Port port{clock};
    Recording_Link_Host host{clock};
    port.open_failure = failure;
    port.open_detail = "/dev/ttyUSB0: Permission denied (group dialout)";
    EXPECT_FALSE(Check_Port(port, Port_Target{2, "/dev/ttyUSB0"}, 9600, host));
    // Comparing the whole vector also proves that exactly one message is shown. The 2 in COM2
    // comes from the target's number, while the text after the arrow is the port's open_detail
    // unchanged.
    EXPECT_EQ(host.messages, std::vector<std::string>{
                                 five_lines + "\nCOM2 → /dev/ttyUSB0: Permission denied (group dialout)"});
  }
  // The arrow is one CP932 character, like every text of the program.
  EXPECT_NE(Port_Message(1, "x").find("COM1 \x81\xA8 x"), std::string::npos);
  EXPECT_EQ(Port_Message(3, "/dev/ttyS2: No such device or address"),
            five_lines + "\nCOM3 → /dev/ttyS2: No such device or address");
}

// A speed outside the list comes as 0 (Speed_Bps): it is handed on, and the
// port refuses it.
TEST(Check_Port, SpeedZeroIsHandedOn) {
  Fake_Clock clock;
  Fake_Port port{clock};
  Recording_Link_Host host{clock};
  port.open_failure = Port_Failure::Other;  // as a real port does with speed 0
  EXPECT_FALSE(Check_Port(port, Port_Target{1, ""}, 0, host));
  // The format is read from the port itself, since the open failed: Check_Port had already set it
  // before trying.
  EXPECT_EQ(port.Line_Format, "0,n,8,1");
}

// The plan's speed is the line's for the cable and the optical adapter (the
// app gives the adapter its fixed speed); the IR commander runs at its own.
TEST(Open_Port, ConfigurationsOfTheThreeUses) {
  struct Case {
    Port_Use use;
    long bps;
    const char* line_format;
    int handshaking;
    int input_len;
  };
  // The two Ir_Commander rows differ only in the plan's speed, 1200 and 9600, and both expect
  // 9600, which shows that the plan's speed is ignored for that use.
  const std::vector<Case> cases = {
      {Port_Use::Cable, 19200, "19200,n,8,1", 1, 0},      {Port_Use::Cable, 300, "300,n,8,1", 1, 0},
      {Port_Use::Optical, 9600, "9600,o,8,1", 0, 1},      {Port_Use::Ir_Commander, 1200, "9600,n,8,1", 0, 1},
      {Port_Use::Ir_Commander, 9600, "9600,n,8,1", 0, 1},
  };
  for (const auto& c : cases) {
    Fake_Clock clock;
    Fake_Port port{clock};
    Recording_Link_Host host{clock};
    Send_Plan plan;
    plan.port = {2, "/dev/ttyS1"};
    plan.line_bps = c.bps;
    // No case expects the value 2, so a use that left Handshaking untouched would fail the check
    // below.
    port.Handshaking = 2;
    EXPECT_TRUE(Open_Port(port, c.use, plan, host));
    ASSERT_EQ(port.openings.size(), 1u);
    EXPECT_EQ(port.openings[0].port, 2);
    EXPECT_EQ(port.openings[0].line_format, c.line_format);
    EXPECT_EQ(port.openings[0].handshaking, c.handshaking);
    EXPECT_EQ(port.InputLen, c.input_len);
  }
}

// The device opened is the plan's, or the one picked for this send in its
// place; the port number stays the plan's, for the port message.
TEST(Open_Port, OpensThePlansDevice) {
  struct Case {
    const char* what;
    Port_Target target;
    const char* device_override;
    const char* opened;
  };
  // In the last case both the plan's device and the override are empty, so the left-over device
  // must be cleared.
  const std::vector<Case> cases = {
      {"COMn's device", {3, "/dev/ttyUSB1"}, "", "/dev/ttyUSB1"},
      {"the one-send device", {3, "/dev/ttyUSB1"}, "/dev/rfcomm0", "/dev/rfcomm0"},
      {"the port's own lookup", {1, ""}, "", ""},
  };
  for (const auto& c : cases) {
    Fake_Clock clock;
    Fake_Port port{clock};
    Recording_Link_Host host{clock};
    port.Device = "/dev/left-over";
    Send_Plan plan;
    plan.port = c.target;
    plan.device_override = c.device_override;
    plan.line_bps = 9600;
    // The same port goes through the three uses with no close in between, so openings grows and
    // back() is the opening just made.
    for (const Port_Use use : {Port_Use::Cable, Port_Use::Optical, Port_Use::Ir_Commander}) {
      EXPECT_TRUE(Open_Port(port, use, plan, host)) << c.what;
      EXPECT_EQ(port.Device, c.opened) << c.what;
      EXPECT_EQ(port.openings.back().port, c.target.number) << c.what;
    }
  }
}

TEST(Parse_Line_Format, GoodAndBadStrings) {
  struct Case {
    const char* text;
    std::optional<Line_Params> format;
  };
  // Spaces around the fields are accepted and an upper-case parity letter is stored in lower case.
  // The "96OO" row has two letters O in place of zeros, so a number with trailing letters must be
  // refused as a whole.
  const std::vector<Case> cases = {
      {"9600,o,8,1", Line_Params{9600, 'o', 8, 1}},
      {"19200,n,8,1", Line_Params{19200, 'n', 8, 1}},
      {" 300 , E , 7 , 2 ", Line_Params{300, 'e', 7, 2}},
      {"1200,M,5,1", Line_Params{1200, 'm', 5, 1}},
      {"0,n,8,1", std::nullopt},
      {"-9600,n,8,1", std::nullopt},
      {"9600,x,8,1", std::nullopt},
      {"9600,n,9,1", std::nullopt},
      {"9600,n,8,3", std::nullopt},
      {"9600,n,8", std::nullopt},
      {"9600,n,8,1,1", std::nullopt},
      {"96OO,n,8,1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse_Line_Format(c.text), c.format) << c.text;
  // A character on the line is a start bit, the data bits, a parity bit if there is one, and the
  // stop bits: 1 + 8 + 1 + 1 = 11 with odd parity, and 10 without.
  EXPECT_EQ(Bits_Per_Char(Line_Params{9600, 'o', 8, 1}), 11);
  EXPECT_EQ(Bits_Per_Char(Line_Params{9600, 'n', 8, 1}), 10);
}

TEST(Line_Events, SixCodesShowTheirWordTheRestNothing) {
  struct Case {
    int code;
    const char* word;
  };
  const std::vector<Case> cases = {
      {1001, ""},        {1007, "CDTO"},   {1002, "CTSTO"}, {1003, "DSRTO"},  {1004, ""},
      {1006, "OVERRUN"}, {1008, "RXOVER"}, {1009, ""},      {1010, "TXFULL"}, {5, ""},
      {3, ""},           {4, ""},          {6, ""},         {2, ""},          {1, ""},
      {0, ""},           {1005, ""},       {-1, ""},        {7, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Line_Event_Word(c.code), c.word) << c.code;
    Fake_Clock clock;
    Recording_Link_Host host{clock};
    On_Line_Event(c.code, host);
    // An empty word means that the host must receive no message at all, not an empty one.
    if (*c.word) {
      EXPECT_EQ(host.messages, std::vector<std::string>{c.word}) << c.code;
    } else {
      EXPECT_TRUE(host.messages.empty()) << c.code;
    }
  }
}

TEST(Line_Events, CounterChangesBecomeEventsOncePerKind) {
  Line_Counters before;
  Line_Counters after;
  EXPECT_TRUE(Counter_Events(before, after).empty());
  // The counters are running totals, and only whether one has changed matters: three overruns
  // still give a single 1006.
  after.overrun = 3;
  after.parity = 1;
  after.dcd = 2;
  after.rng = 1;
  // The order is part of the result: line errors come first, then the modem line changes, whatever
  // order the counters were set in.
  EXPECT_EQ(Counter_Events(before, after), (std::vector<int>{1006, 1009, 5, 6}));
  // Moving the baseline up makes the earlier counts old news. Overrun is now 3 on both sides, so
  // 1006 does not appear again below.
  before = after;
  after.brk = 1;
  after.frame = 1;
  after.buf_overrun = 1;
  after.cts = 1;
  after.dsr = 1;
  EXPECT_EQ(Counter_Events(before, after), (std::vector<int>{1001, 1004, 1008, 3, 4}));
}

TEST(Line_Events, ModemLineChanges) {
  Modem_Lines before;
  Modem_Lines after;
  EXPECT_TRUE(Modem_Line_Events(before, after).empty());
  // DSR stays off, so its code 4 must be missing from the result. The last check then starts from
  // this state.
  after.cts = after.cd = after.ring = true;
  EXPECT_EQ(Modem_Line_Events(before, after), (std::vector<int>{3, 5, 6}));
  // The ring line going off again is no ring.
  EXPECT_EQ(Modem_Line_Events(after, Modem_Lines{true, true, true, false}), (std::vector<int>{4}));
}

}  // namespace
}  // namespace korvend
