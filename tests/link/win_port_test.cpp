// The Windows port under Wine: open failures told apart, bytes both ways and
// the line as the simulated Zaurus sees it, the draining close and the
// discarding one, a line that goes away. The byte-level transfers are in
// win_end_to_end_test.cpp.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "link/line_events.h"
#include "link/win_comm_port.h"
#include "link/win_link_host.h"
#include "link/win_sim_process.h"
#include "support/elapsed.h"
#include "support/pattern.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

using test::Elapsed;
using test::Port_Number;
using test::Sim_Process;
using test::Temp_Dir;

// The process's CPU time so far (user and kernel, every thread), in ms.
double Cpu_Ms() {
  FILETIME created{}, ended{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
  };
  return ms(kernel) + ms(user);
}

// The share of the CPU that 600 ms of a transfer's wait loop takes on
// `port`: the reply wait's looks at the port and the line, then a rest of at
// most 20 ms (as the window's wait does).
double Wait_Loop_Cpu_Percent(Win_Comm_Port& port, const char* what) {
  // The measure itself: CPU time that a busy loop spends shows.
  const double start = Cpu_Ms();
  Elapsed busy;
  while (Cpu_Ms() - start < 20 && busy.Ms() < 5000) {
  }
  EXPECT_GE(Cpu_Ms() - start, 20) << "the process's CPU time does not move";
  const double before = Cpu_Ms();
  Elapsed wall;
  while (wall.Ms() < 600) {
    port.InBufferCount();
    port.OutBufferCount();
    port.Line_Gone();
    Sleep(20);
  }
  const double percent = (Cpu_Ms() - before) * 100.0 / static_cast<double>(wall.Ms());
  std::cout << "[ cpu      ] " << what << ": " << percent << " % (" << Cpu_Ms() - before << " ms of CPU in "
            << wall.Ms() << " ms)\n";
  ::testing::Test::RecordProperty(what, std::to_string(percent));
  return percent;
}

class Win_Port : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = test::Sim_Unavailable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_NE(com.Number(), 0) << "no free port number";
  }
  Port_Number com;
  Temp_Dir dir;
};

TEST(Win_Comm_Port_Names, PortNumbersAreDosDevices) {
  EXPECT_EQ(Win_Comm_Port::Device_Name(1), L"\\\\.\\COM1");
  EXPECT_EQ(Win_Comm_Port::Device_Name(12), L"\\\\.\\COM12");
}

TEST(Win_Comm_Port_Events, ErrorAndLineBitsMapToTheEventCodes) {
  using namespace win_comm;
  EXPECT_TRUE(Comm_Error_Events(0).empty());
  EXPECT_EQ(Comm_Error_Events(kCe_Break | kCe_Frame | kCe_Overrun | kCe_Rxover | kCe_Rxparity | kCe_Txfull),
            (std::vector<int>{1001, 1004, 1006, 1008, 1009, 1010}));
  EXPECT_EQ(Comm_Error_Events(kCe_Overrun), std::vector<int>{1006});
  EXPECT_EQ(Comm_Mask_Events(kEv_Cts | kEv_Dsr | kEv_Rlsd | kEv_Ring), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(Comm_Mask_Events(0x0001 /* EV_RXCHAR */), std::vector<int>{});
}

TEST_F(Win_Port, OpenFailuresAreToldApart) {
  struct Case {
    const char* what;
    int comm_port;
    const char* line_format;
    int handshaking;
    Port_Failure failure;
  };
  // No simulator yet: COMn does not exist.
  const std::vector<Case> cases = {
      {"no such port", com.Number(), "9600,n,8,1", 0, Port_Failure::Unavailable},
      {"unusable line settings", com.Number(), "9600,x,8,1", 0, Port_Failure::Other},
      {"speed 0", com.Number(), "0,n,8,1", 0, Port_Failure::Other},
      {"unusable handshaking", com.Number(), "9600,n,8,1", 7, Port_Failure::Other},
      {"port number 0", 0, "9600,n,8,1", 0, Port_Failure::Other},
  };
  for (const auto& c : cases) {
    Win_Comm_Port port;
    port.CommPort = c.comm_port;
    port.Line_Format = c.line_format;
    port.Handshaking = c.handshaking;
    Port_Failure why = Port_Failure::None;
    std::string detail;
    EXPECT_FALSE(port.Open(&why, &detail)) << c.what;
    EXPECT_EQ(why, c.failure) << c.what << ": " << detail;
    EXPECT_FALSE(detail.empty()) << c.what;
    EXPECT_FALSE(port.Is_Open());
  }

  // Something that is no serial port: a directory (access denied) and a
  // plain file, which opens but is no serial port.
  const struct {
    const char* what;
    std::string target;
    Port_Failure failure;
  } mapped[] = {
      {"a directory", test::Unix_Path(dir.Path()), Port_Failure::Unavailable},
      {"a file that is no serial device", test::Unix_Path(dir.Write("plain.txt", "not a tty")),
       Port_Failure::Unavailable},
  };
  for (const auto& m : mapped) {
    ASSERT_TRUE(test::Map_Port(dir, com.Number(), m.target)) << m.what;
    Win_Comm_Port port;
    port.CommPort = com.Number();
    Port_Failure why = Port_Failure::None;
    std::string detail;
    EXPECT_FALSE(port.Open(&why, &detail)) << m.what;
    EXPECT_EQ(why, m.failure) << m.what << ": " << detail;
    EXPECT_FALSE(port.Is_Open());
  }
  test::Unmap_Port(dir, com.Number());

  Sim_Process sim(dir, {"--method", "cable"}, com.Number());
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Win_Comm_Port first;
  first.CommPort = com.Number();
  ASSERT_TRUE(first.Open());
  // Already open here.
  Port_Failure why = Port_Failure::None;
  EXPECT_FALSE(first.Open(&why));
  EXPECT_EQ(why, Port_Failure::Other);
  first.Close();
  EXPECT_TRUE(first.Open(&why));
}

// A port held by another program: Windows' serial drivers refuse the second
// open (access denied), which Open reports as unavailable like any failed
// open of the device (see OpenFailuresAreToldApart). Wine lets a second
// handle open the same device, so this runs on Windows only.
TEST_F(Win_Port, PortHeldByAnotherProgramIsUnavailable) {
  if (test::Under_Wine()) GTEST_SKIP() << "Wine opens a COM port twice; Windows refuses the second open";
  Sim_Process sim(dir, {"--method", "cable"}, com.Number());
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Win_Comm_Port first;
  first.CommPort = com.Number();
  ASSERT_TRUE(first.Open());
  Win_Comm_Port second;
  second.CommPort = com.Number();
  Port_Failure why = Port_Failure::None;
  std::string detail;
  EXPECT_FALSE(second.Open(&why, &detail));
  EXPECT_EQ(why, Port_Failure::Unavailable) << detail;
  first.Close();
  EXPECT_TRUE(second.Open(&why));
}

// The cable stream at 2400 bit/s: the line settings and XON/XOFF reach the
// device, the bytes the sender queued arrive whole after Close, and the
// queue shows while the simulator holds the line with XOFF.
TEST_F(Win_Port, CloseLetsQueuedOutputLeaveFirst) {
  Sim_Process sim(dir, {"--method", "cable", "--xoff-after", "100", "--xon-after", "300"}, com.Number());
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Win_Comm_Port port;
  port.CommPort = com.Number();
  port.Line_Format = "2400,n,8,1";
  port.Handshaking = 1;
  ASSERT_TRUE(port.Open());
  std::string stream = test::Pattern(600);
  for (char& c : stream) {
    if (c == 0x11 || c == 0x13 || c == 0x1A) c = 'x';  // no flow-control bytes, no early end mark
  }
  ASSERT_TRUE(port.Output(stream.substr(0, 100)));
  Elapsed waited;
  while (port.OutBufferCount() > 0 && waited.Ms() < 2000) Sleep(2);
  Sleep(100);  // the XOFF is on its way
  ASSERT_TRUE(port.Output(stream.substr(100)));
  EXPECT_GT(port.OutBufferCount(), 0) << "held by XOFF";
  ASSERT_TRUE(port.Output(std::string("\x1A\x00", 2)));
  port.Close();
  EXPECT_FALSE(port.Is_Open());
  EXPECT_EQ(sim.Wait_Exit(5000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), stream);
  EXPECT_NE(sim.Log().find("line opened: 2400 bit/s, 8 data bits, no parity, 1 stop bit, XON/XOFF flow control"),
            std::string::npos)
      << sim.Log();
}

TEST_F(Win_Port, CloseOnALineStalledForGoodIsBoundedAndDiscardingIsAtOnce) {
  for (bool discard : {false, true}) {
    Temp_Dir d;
    Sim_Process sim(d, {"--method", "cable", "--xoff-after", "1"}, com.Number());
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    Win_Comm_Port port;
    port.CommPort = com.Number();
    port.Line_Format = "19200,n,8,1";
    port.Handshaking = 1;
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.Output("a"));
    Elapsed waited;
    while (port.OutBufferCount() > 0 && waited.Ms() < 2000) Sleep(2);
    Sleep(100);
    std::vector<int> events;
    port.OnComm = [&](int code) { events.push_back(code); };
    ASSERT_TRUE(port.Output(std::string(2000, 'z')));
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(port.Output(std::string(100, 'z')));
    EXPECT_EQ(events, std::vector<int>{1010}) << "TXFULL, and nothing is dropped";
    EXPECT_EQ(port.OutBufferCount(), 2100);
    Elapsed took;
    if (discard) {
      port.Discard_Output();
      EXPECT_EQ(port.OutBufferCount(), 0);
      port.Close();
      EXPECT_LT(took.Ms(), 500);
    } else {
      port.Close();
      // 2100 bytes at 19200 bit/s need 1094 ms; a quarter second more is allowed.
      EXPECT_GE(took.Ms(), 1000);
      EXPECT_LT(took.Ms(), 2500);
    }
    EXPECT_FALSE(port.Is_Open());
    EXPECT_EQ(sim.Wait_Exit(5000), 1) << "the sender closed early\n" << sim.Log();
    EXPECT_EQ(sim.Received(), "a") << "the stalled bytes never left";
  }
}

// Cable output held by XOFF, then the other end of the pty goes away (the
// simulator is killed, as an adapter is unplugged): the port notices at once
// (under Wine ClearCommError then fails with ERROR_NOT_READY), refuses more
// output, stays open until Close and closes without waiting for the held
// bytes; a wait loop on it rests, as on the live line before. With the line
// back, the next open sends as before.
TEST_F(Win_Port, GoneLineIsNoticedAndClosesAtOnce) {
  auto sim = std::make_unique<Sim_Process>(
      dir, std::vector<std::string>{"--method", "cable", "--xoff-after", "1"}, com.Number());
  ASSERT_TRUE(sim->Ready()) << sim->Log();
  Win_Comm_Port port;
  port.CommPort = com.Number();
  port.Line_Format = "9600,n,8,1";
  port.Handshaking = 1;
  ASSERT_TRUE(port.Open());
  ASSERT_TRUE(port.Output("a"));
  Elapsed waited;
  while (port.OutBufferCount() > 0 && waited.Ms() < 2000) Sleep(2);
  Sleep(100);  // the XOFF is on its way
  ASSERT_TRUE(port.Output(std::string(600, 'z')));
  EXPECT_GT(port.OutBufferCount(), 0) << "held by XOFF";
  EXPECT_LT(Wait_Loop_Cpu_Percent(port, "live line, reply wait"), 5.0);
  EXPECT_FALSE(port.Line_Gone());

  sim.reset();
  Elapsed since;
  while (!port.Line_Gone() && since.Ms() < 1000) Sleep(2);
  EXPECT_TRUE(port.Line_Gone());
  EXPECT_LT(since.Ms(), 500);
  EXPECT_FALSE(port.Output("x"));
  EXPECT_TRUE(port.Is_Open());
  EXPECT_LT(Wait_Loop_Cpu_Percent(port, "gone line, reply wait"), 5.0);
  EXPECT_TRUE(port.Line_Gone()) << "a gone line stays gone";
  Elapsed closing;
  port.Close();
  EXPECT_LT(closing.Ms(), 300);
  EXPECT_FALSE(port.Is_Open());

  Temp_Dir back_dir;
  Sim_Process back(back_dir, {"--method", "cable"}, com.Number());
  ASSERT_TRUE(back.Ready()) << back.Log();
  ASSERT_TRUE(port.Open());
  EXPECT_FALSE(port.Line_Gone());
  ASSERT_TRUE(port.Output(std::string("back\r\n\x1A\x00", 8)));
  port.Close();
  EXPECT_EQ(back.Wait_Exit(5000), 0) << back.Log();
  EXPECT_EQ(back.Received(), "back\r\n");
}

}  // namespace
}  // namespace korvend
