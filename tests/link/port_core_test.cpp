// What both port layers share: the checks before an open, the output
// queue's limit and the time Close waits for queued output.
#include "link/port_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/fake_link.h"

namespace korvend {
namespace {

using test::Fake_Clock;
using test::Fake_Port;

TEST(Port_Core, OpenChecksThePropertiesFirst) {
  struct Case {
    int comm_port;
    const char* line_format;
    int handshaking;
    const char* problem;  // empty: the checks pass
  };
  const std::vector<Case> cases = {
      {1, "9600,o,8,1", 0, ""},
      {4, " 19200 , N , 7 , 2 ", 2, ""},
      {1, "9600,o,8", 0, "unusable line settings \"9600,o,8\""},
      {1, "9600,x,8,1", 1, "unusable line settings \"9600,x,8,1\""},
      {1, "9600,n,8,1", 3, "unusable handshaking"},
      {1, "9600,n,8,1", -1, "unusable handshaking"},
      {0, "9600,n,8,1", 0, "no such port number"},
      // The line format is looked at before the handshaking and the number.
      {0, "", 5, "unusable line settings \"\""},
  };
  for (const Case& c : cases) {
    Fake_Clock clock;
    Fake_Port port{clock};
    port.CommPort = c.comm_port;
    port.Line_Format = c.line_format;
    port.Handshaking = c.handshaking;
    std::string problem;
    const auto format = Check_Open(port, problem);
    EXPECT_EQ(problem, c.problem) << c.line_format;
    EXPECT_EQ(format.has_value(), std::string(c.problem).empty()) << c.line_format;
    if (format) {
      EXPECT_EQ(*format, Parse_Line_Format(c.line_format));
    }
  }
}

TEST(Port_Core, AnOpenPortIsNotOpenedAgain) {
  Fake_Clock clock;
  Fake_Port port{clock};
  ASSERT_TRUE(port.Open(nullptr, nullptr));
  std::string problem;
  EXPECT_FALSE(Check_Open(port, problem));
  EXPECT_EQ(problem, "the port is already open");
}

TEST(Port_Core, FailedOpenSaysWhyWhereAsked) {
  Port_Failure why = Port_Failure::None;
  std::string detail;
  EXPECT_FALSE(Fail_Open(&why, &detail, Port_Failure::Unavailable, "COM9: gone"));
  EXPECT_EQ(why, Port_Failure::Unavailable);
  EXPECT_EQ(detail, "COM9: gone");
  EXPECT_FALSE(Fail_Open(nullptr, nullptr, Port_Failure::Other, "not asked"));
}

TEST(Port_Core, OutputBeyondTheQueueIsTxFull) {
  EXPECT_EQ(kPort_Queue_Bytes, 2048);
  EXPECT_FALSE(Overfills(0, 2048));
  EXPECT_TRUE(Overfills(0, 2049));
  EXPECT_FALSE(Overfills(2000, 48));
  EXPECT_TRUE(Overfills(2000, 49));
  EXPECT_TRUE(Overfills(3000, 0));
}

TEST(Port_Core, InputHandsOutInputLenBytesAtATime) {
  struct Case {
    std::string held;
    int input_len;
    std::string taken;
    std::string left;
  };
  const std::vector<Case> cases = {
      {"abc", 0, "abc", ""},  {"abc", -1, "abc", ""}, {"abc", 1, "a", "bc"},
      {"abc", 3, "abc", ""},  {"abc", 9, "abc", ""},  {"", 1, "", ""},
      {std::string("\0\x11x", 3), 2, std::string("\0\x11", 2), "x"},
  };
  for (const Case& c : cases) {
    std::string held = c.held;
    EXPECT_EQ(Take_Input(held, c.input_len), c.taken) << c.held << " by " << c.input_len;
    EXPECT_EQ(held, c.left) << c.held << " by " << c.input_len;
  }
}

TEST(Port_Core, CloseWaitsTheLinesTimeForTheQueuePlusAQuarterSecond) {
  struct Case {
    std::uint64_t queued;
    const char* line_format;
    std::uint64_t wait_ms;
  };
  const std::vector<Case> cases = {
      {0, "9600,n,8,1", 250},
      {960, "9600,n,8,1", 1250},     // 10 bits a byte: one second
      {2048, "9600,o,8,1", 2596},    // 11 bits: 2346.6 ms, rounded down
      {2048, "300,n,8,1", 68516},    // 68266.6 ms
      {100, "115200,e,7,2", 259},    // 11 bits: 9.5 ms
      {1, "0,n,8,1", 10250},         // no speed counts as 1 bit/s, never a division by 0
  };
  for (const Case& c : cases) {
    // Open never lets a speed of 0 through; the formula guards anyway.
    const Line_Params format = Parse_Line_Format(c.line_format).value_or(Line_Params{0, 'n', 8, 1});
    EXPECT_EQ(Drain_Wait_Ms(c.queued, format), c.wait_ms) << c.queued << " at " << c.line_format;
  }
}

}  // namespace
}  // namespace korvend
