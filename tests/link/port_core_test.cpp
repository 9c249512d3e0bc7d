// What both port layers share: the front of Open with the checks before an
// open, a failed open as data and its one line of text, the output queue's
// limit and the time Close waits for queued output.
#include "link/port_core.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "link/fake_link.h"
#include "link/messages.h"
#include "link/system_reason.h"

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

// A system's port whose device part says what it was asked and fails as told.
class Scripted_Port final : public System_Port {
 public:
  void Close() override { open_ = false; }
  void Discard_Output() override {}
  bool Is_Open() const override { return open_; }
  std::string Input() override { return {}; }
  bool Output(std::string_view) override { return open_; }
  int InBufferCount() override { return 0; }
  int OutBufferCount() override { return 0; }
  void Check_Line() override {}

  Port_Error fails_with;  // fault None: the device opens
  int device_calls = 0;
  Line_Params asked;

 private:
  bool Open_Device(const Line_Params& format, Port_Error& error) override {
    ++device_calls;
    asked = format;
    if (fails_with.fault != Port_Fault::None) {
      error = fails_with;
      return false;
    }
    open_ = true;
    return true;
  }
  bool open_ = false;
};

TEST(Port_Core, TheOpenFrontChecksFirstAndAsksTheDeviceOnlyThen) {
  struct Case {
    const char* what;
    const char* line_format;
    Port_Fault device_fault;  // None: the device opens
    bool device_asked;
    Port_Failure why;
    std::string detail;
  };
  const std::string busy = "/dev/ttyUSB0: " + System_Reason(EBUSY);
  const std::vector<Case> cases = {
      {"opens", "9600,o,8,1", Port_Fault::None, true, Port_Failure::None, ""},
      {"unusable properties", "9600,x,8,1", Port_Fault::None, false, Port_Failure::Other,
       "unusable line settings \"9600,x,8,1\""},
      {"busy device", "9600,n,8,1", Port_Fault::Busy, true, Port_Failure::Unavailable, busy},
      {"device refuses the settings", "9600,n,8,1", Port_Fault::Line_Settings, true, Port_Failure::Other,
       busy + " (line settings refused)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scripted_Port port;
    port.Line_Format = c.line_format;
    port.fails_with = {c.device_fault, "/dev/ttyUSB0", EBUSY, "", ""};
    Port_Failure why = Port_Failure::Other;
    std::string detail = "left from before";
    EXPECT_EQ(port.Open(&why, &detail), c.why == Port_Failure::None);
    EXPECT_EQ(port.device_calls, c.device_asked ? 1 : 0);
    if (c.device_asked) {
      EXPECT_EQ(port.asked, Parse_Line_Format(c.line_format));
    }
    EXPECT_EQ(why, c.why);
    if (c.why != Port_Failure::None) {
      EXPECT_EQ(detail, c.detail);
    }
    // The same as data.
    Port_Error error;
    port.Close();
    port.Open(error);
    EXPECT_EQ(error.Failure(), c.why);
  }
  // A port already open is refused before its device is asked again.
  Scripted_Port port;
  ASSERT_TRUE(port.Open());
  Port_Error error;
  EXPECT_FALSE(port.Open(error));
  EXPECT_EQ(error.fault, Port_Fault::Properties);
  EXPECT_EQ(port.device_calls, 1);
}

TEST(Port_Core, FaultsAreUnavailableOrOther) {
  const std::vector<std::pair<Port_Fault, Port_Failure>> cases = {
      {Port_Fault::None, Port_Failure::None},
      {Port_Fault::Not_Found, Port_Failure::Unavailable},
      {Port_Fault::Permission, Port_Failure::Unavailable},
      {Port_Fault::Busy, Port_Failure::Unavailable},
      {Port_Fault::Not_Serial, Port_Failure::Unavailable},
      {Port_Fault::Properties, Port_Failure::Other},
      {Port_Fault::Line_Settings, Port_Failure::Other},
      {Port_Fault::Time_Outs, Port_Failure::Other},
      {Port_Fault::No_Thread, Port_Failure::Other},
      {Port_Fault::System, Port_Failure::Other},
  };
  for (const auto& [fault, failure] : cases) EXPECT_EQ(Failure_Of(fault), failure) << static_cast<int>(fault);
}

// The one line of a failed open, made from its data: the device, the system's
// own reason for its code, and a note where the fault has one.
TEST(Port_Core, AFailedOpenIsOneLineMadeFromItsData) {
  struct Case {
    Port_Error error;
    std::string detail;
  };
  const std::string reason = System_Reason(EACCES);
  const std::vector<Case> cases = {
      {{Port_Fault::Properties, "/dev/ttyS0", 0, "", "unusable handshaking"}, "unusable handshaking"},
      {{Port_Fault::Permission, "/dev/ttyUSB0", EACCES, "dialout", ""}, "/dev/ttyUSB0: " + reason + " (group dialout)"},
      {{Port_Fault::Permission, "/dev/ttyUSB0", EACCES, "", ""}, "/dev/ttyUSB0: " + reason},
      {{Port_Fault::Busy, "/dev/ttyUSB0", EACCES, "dialout", ""}, "/dev/ttyUSB0: " + reason},
      {{Port_Fault::Not_Serial, "/tmp/com3", EACCES, "", ""}, "/tmp/com3: " + reason + " (not a serial device)"},
      {{Port_Fault::Time_Outs, "\\\\.\\COM5", EACCES, "", ""}, "\\\\.\\COM5: " + reason + " (time-outs refused)"},
      {{Port_Fault::No_Thread, "\\\\.\\COM5", 0, "", ""}, "\\\\.\\COM5: no thread for writing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Port_Detail(c.error), c.detail);
    // Shown below the five lines, after "COMn →" (the arrow is CP932).
    const std::string message = Port_Message(4, c.error);
    const std::string tail = "\nCOM4 \x81\xA8 " + c.detail;
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    EXPECT_EQ(message.rfind(Port_Unavailable_Message(), 0), 0u);
  }
  EXPECT_FALSE(reason.empty());
#ifndef _WIN32
  // POSIX: strerror's own text.
  EXPECT_EQ(reason, std::strerror(EACCES));
#endif
}

// The line of advice under the five lines: the cause that applies and what
// to do about it, made from the failure's data; none where there is nothing
// the user can do.
TEST(Port_Core, TheAdviceNamesTheCauseAndTheCure) {
  struct Case {
    const char* what;
    Port_Error error;
    std::string advice;  // empty: no line is added
  };
  const auto permission = [](std::string group, std::string user, bool member) {
    Port_Error error{Port_Fault::Permission, "/dev/ttyUSB0", EACCES, std::move(group), ""};
    error.user = std::move(user);
    error.member = member;
    return error;
  };
  const std::vector<Case> cases = {
      {"the group to join, for this user", permission("dialout", "taro", false),
       "このポートを使うには dialout グループに入って下さい: sudo adduser taro dialout "
       "を実行し、ログインし直して下さい"},
      {"no user name: the shell's variable", permission("uucp", "", false),
       "このポートを使うには uucp グループに入って下さい: sudo adduser $USER uucp "
       "を実行し、ログインし直して下さい"},
      {"joined, not yet logged in again", permission("dialout", "taro", true),
       "taro は dialout グループに入っていますが、まだ有効ではありません: ログインし直して下さい"},
      {"no group known", permission("", "taro", false), "このポートを使う権限がありません"},
      {"busy",
       {Port_Fault::Busy, "\\\\.\\COM5", 5, "", ""},
       "他のプログラムがこのポートを使っています: そのプログラムを終了するか、他のポートを指定して下さい"},
      {"not found",
       {Port_Fault::Not_Found, "/dev/ttyUSB0", ENOENT, "", ""},
       "このポートはこのパソコンにありません: 通信アダプタがつながっているか確かめて下さい"},
      {"not serial",
       {Port_Fault::Not_Serial, "/tmp/com3", ENOTTY, "", ""},
       "この装置はシリアルポートではありません: 他のポートを指定して下さい"},
      {"properties", {Port_Fault::Properties, "", 0, "", "unusable handshaking"}, ""},
      {"line settings", {Port_Fault::Line_Settings, "/dev/ttyS0", EINVAL, "", ""}, ""},
      {"no data", {}, ""},
  };
  const std::string five_lines = Port_Unavailable_Message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Port_Advice(c.error), c.advice);
    // Between the five lines, which stay as they are, and the device's line.
    const std::string expected =
        five_lines + (c.advice.empty() ? "" : "\n" + c.advice) + "\nCOM2 \x81\xA8 " + Port_Detail(c.error);
    EXPECT_EQ(Port_Message(2, c.error), expected);
  }
}

// The port remembers what its last failed open found, for the advice of the
// message the check shows; a success forgets it.
TEST(Port_Core, TheCheckShowsTheAdviceOfTheFailure) {
  Scripted_Port port;
  port.fails_with = {Port_Fault::Busy, "/dev/ttyUSB0", EBUSY, "", ""};
  Fake_Clock clock;
  test::Recording_Link_Host host{clock};
  EXPECT_FALSE(Check_Port(port, Port_Target{3, ""}, 9600, host));
  EXPECT_EQ(port.Open_Error().fault, Port_Fault::Busy);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], Port_Message(3, port.fails_with));
  port.fails_with = {};
  EXPECT_TRUE(Check_Port(port, Port_Target{3, ""}, 9600, host));
  EXPECT_EQ(port.Open_Error().fault, Port_Fault::None);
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
