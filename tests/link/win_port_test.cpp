// The Windows port under Wine: open failures told apart, bytes both ways and
// the line as the simulated Zaurus sees it, the draining close and the
// discarding one, a line that goes away. The byte-level transfers are in
// win_end_to_end_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "link/fake_link.h"
#include "link/line_events.h"
#include "link/setup.h"
#include "link/win_comm_port.h"
#include "link/win_line_settings.h"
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

// The DCB fields that a line format and a handshaking give.
struct Dcb_Fields {
  DWORD baud;
  BYTE byte_size;
  BYTE parity;
  BYTE stop_bits;
  bool parity_checked;  // fParity, and fErrorChar: a damaged byte arrives as 00
  bool xon_xoff;        // fOutX and fInX
  bool rts_cts;         // fOutxCtsFlow and RTS_CONTROL_HANDSHAKE
};

void Expect_Dcb(const DCB& dcb, const Dcb_Fields& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
  EXPECT_EQ(dcb.BaudRate, want.baud);
  EXPECT_EQ(dcb.ByteSize, want.byte_size);
  EXPECT_EQ(dcb.Parity, want.parity);
  EXPECT_EQ(dcb.StopBits, want.stop_bits);
  EXPECT_EQ(dcb.fParity != 0, want.parity_checked);
  EXPECT_EQ(dcb.fErrorChar != 0, want.parity_checked);
  EXPECT_EQ(dcb.fOutX != 0, want.xon_xoff);
  EXPECT_EQ(dcb.fInX != 0, want.xon_xoff);
  EXPECT_EQ(dcb.fOutxCtsFlow != 0, want.rts_cts);
  EXPECT_EQ(dcb.fRtsControl, want.rts_cts ? DWORD{RTS_CONTROL_HANDSHAKE} : DWORD{RTS_CONTROL_ENABLE});
  // The same for every line.
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
  EXPECT_EQ(dcb.fDtrControl, DWORD{DTR_CONTROL_ENABLE});
  EXPECT_EQ(dcb.fDsrSensitivity, 0u);
  EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
  EXPECT_EQ(dcb.fNull, 0u);
  EXPECT_EQ(dcb.fAbortOnError, 0u);
  EXPECT_EQ(dcb.XonLim, 512);
  EXPECT_EQ(dcb.XoffLim, 512);
  EXPECT_EQ(dcb.XonChar, 0x11);
  EXPECT_EQ(dcb.XoffChar, 0x13);
  EXPECT_EQ(dcb.ErrorChar, 0);
  EXPECT_EQ(dcb.EofChar, 0);
  EXPECT_EQ(dcb.EvtChar, 0);
}

// A device's DCB with every field set, so that one Dcb_For leaves shows.
DCB Device_Dcb() {
  DCB dcb;
  std::memset(&dcb, 0xff, sizeof dcb);
  dcb.wReserved = 0;
  return dcb;
}

TEST(Win_Comm_Port_Dcb, EachUsesLineSettingsBecomeTheDcb) {
  struct Case {
    Port_Use use;
    long bps;
    Dcb_Fields want;
  };
  const std::vector<Case> cases = {
      {Port_Use::Cable, 19200, {19200, 8, NOPARITY, ONESTOPBIT, false, true, false}},
      {Port_Use::Cable, 300, {300, 8, NOPARITY, ONESTOPBIT, false, true, false}},
      {Port_Use::Optical, 9600, {9600, 8, ODDPARITY, ONESTOPBIT, true, false, false}},
      {Port_Use::Ir_Commander, 1200, {9600, 8, NOPARITY, ONESTOPBIT, false, false, false}},
  };
  for (const Case& c : cases) {
    test::Fake_Clock clock;
    test::Fake_Port port{clock};
    test::Recording_Link_Host host{clock};
    Send_Plan plan;
    plan.line_bps = c.bps;
    ASSERT_TRUE(Open_Port(port, c.use, plan, host));
    const auto format = Parse_Line_Format(port.Line_Format);
    ASSERT_TRUE(format) << port.Line_Format;
    Expect_Dcb(Dcb_For(*format, port.Handshaking, Device_Dcb()), c.want, port.Line_Format);
  }
}

TEST(Win_Comm_Port_Dcb, EveryParityDataBitsStopBitsAndHandshaking) {
  struct Case {
    const char* line_format;
    int handshaking;
    Dcb_Fields want;
  };
  const std::vector<Case> cases = {
      {"4800,m,7,2", 2, {4800, 7, MARKPARITY, TWOSTOPBITS, true, false, true}},
      {"1200,s,5,1", 0, {1200, 5, SPACEPARITY, ONESTOPBIT, true, false, false}},
      {"2400,e,6,2", 1, {2400, 6, EVENPARITY, TWOSTOPBITS, true, true, false}},
      {"115200,n,8,1", 2, {115200, 8, NOPARITY, ONESTOPBIT, false, false, true}},
  };
  for (const Case& c : cases) {
    const auto format = Parse_Line_Format(c.line_format);
    ASSERT_TRUE(format) << c.line_format;
    Expect_Dcb(Dcb_For(*format, c.handshaking, Device_Dcb()), c.want, c.line_format);
  }
}

TEST(Win_Comm_Port_Dcb, ReadsEndAtTheFirstByteOrAfterAMinute) {
  const COMMTIMEOUTS t = Port_Timeouts();
  EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 60000u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);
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

// The device's own settings, read through a handle of the test's own; false
// when it cannot be opened.
bool Device_State(int com, DCB& dcb) {
  const HANDLE handle = CreateFileW(Win_Comm_Port::Device_Name(com).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  dcb = DCB{};
  dcb.DCBlength = sizeof dcb;
  const bool ok = GetCommState(handle, &dcb) != 0;
  CloseHandle(handle);
  return ok;
}

// Each close puts the line back as the open found it, so an optical open
// after a cable run and a second optical open (a retry) meet the settings of
// before, not their own. (Wine on a pty refuses odd parity for a line that
// has it already, which made the retry of an optical send fail.)
TEST_F(Win_Port, CloseRestoresTheLineAndTheNextOpenWorks) {
  Sim_Process sim(dir, {"--method", "cable", "--no-line-check"}, com.Number());
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  DCB before{};
  ASSERT_TRUE(Device_State(com.Number(), before));
  struct Step {
    const char* line_format;
    int handshaking;
  };
  const Step steps[] = {{"2400,n,8,1", 1}, {"9600,o,8,1", 0}, {"9600,o,8,1", 0}, {"9600,n,8,1", 0},
                        {"9600,o,8,1", 0}};
  for (const Step& step : steps) {
    Win_Comm_Port port;
    port.CommPort = com.Number();
    port.Line_Format = step.line_format;
    port.Handshaking = step.handshaking;
    Port_Failure why = Port_Failure::None;
    std::string detail;
    ASSERT_TRUE(port.Open(&why, &detail)) << step.line_format << ": " << detail;
    DCB during{};
    port.Close();
    ASSERT_TRUE(Device_State(com.Number(), during));
    EXPECT_EQ(during.BaudRate, before.BaudRate) << "after " << step.line_format;
    EXPECT_EQ(during.Parity, before.Parity) << "after " << step.line_format;
    EXPECT_EQ(during.fOutX, before.fOutX) << "after " << step.line_format;
    EXPECT_EQ(during.fInX, before.fInX) << "after " << step.line_format;
  }
}

}  // namespace
}  // namespace korvend
