// The link on real serial drivers (make test-vm): the guest (vm_guest.cpp)
// sends with the link's own code over the kernel's 8250 driver on QEMU's
// 16550 (/dev/ttyS1) and over ftdi_sio on QEMU's FTDI adapter
// (/dev/ttyUSB0); the host side (vm_rig.h) stands at the other end of each
// device: the simulated Zaurus, a socket that stops being read, or a telnet
// socket that sends a break.
//
// A machine without QEMU or the guest's image fails every case with the
// reason: these cases never pass where they could not run. The paced
// figures are a benchmark of their own (vm_bench.cpp, make bench-vm).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "link/comm.h"
#include "link/messages.h"
#include "support/sjis.h"
#include "vm/vm_content.h"
#include "vm/vm_rig.h"

namespace korvend::test {
namespace {

class Vm_Rig : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    guest_ = Shared_Guest(why);
    ASSERT_NE(guest_, nullptr) << "the VM cases cannot run: " << why;
  }

  Outcome Run(Device device, const std::string& guest_args, std::vector<std::string> sim_options,
              const std::string& unplug_on = "", int unplug_delay_ms = 0) {
    const auto end = Simulator_End(std::move(sim_options));
    Unplug_When when;
    if (!unplug_on.empty()) when = [unplug_on](const Outcome& out) { return out.Log_Has(unplug_on); };
    return Run_Case(*guest_, device, guest_args, *end, when, unplug_delay_ms);
  }

  Guest* guest_ = nullptr;
};

class Vm_Link : public Vm_Rig, public ::testing::WithParamInterface<Device> {};
class Vm_Uart : public Vm_Rig {};
class Vm_Ftdi : public Vm_Rig {};

class Vm_Unplug : public Vm_Rig {
 protected:
  // The adapter pulled out: the lost line's message, once; every Close
  // within 1 s (no closing wait for what the driver still held: 30 s); the
  // port closed; no busy loop once the node has gone. How soon: the message
  // within 0.5 s of the node's going, when it went; Send_File over within
  // 6.5 s of QEMU's taking the unplug. (When the unplug comes in the middle
  // of a stalled transfer, the guest's xhci driver waits for its command
  // time-out, 5 s, before it lets the device go, and the tty's calls wait
  // with it: the program cannot see the loss sooner.)
  static void Expect_A_Quick_Quiet_End(const Outcome& out) {
    EXPECT_EQ(out.End("ok"), 0) << out.sim_log;
    ASSERT_GE(out.unplug_done_host, 0) << "never unplugged";
    const long long to_message =
        out.first_message_host < 0 ? -999999 : out.first_message_host - out.unplug_done_host;
    const long long to_end = out.host_end - out.unplug_done_host;
    const long long gone = out.End("gone_ms");
    const long long busy_wall = gone >= 0 && gone <= out.End("ms") ? out.End("ms") - gone : 0;
    std::printf(
        "  device_del answered in %lld ms; then the message after %lld ms, Send_File's end after %lld ms; "
        "longest Close %lld ms; the node %s; %lld ms of CPU in the %lld ms from its going to the end; "
        "at the port's last look %lld bytes queued\n",
        static_cast<long long>(out.unplug_done_host - out.unplug_host), to_message, to_end, out.End("close_ms"),
        gone >= 0 ? "went" : "still there a second after the end", out.End("cpu_after_gone_ms"), busy_wall,
        out.End("queued_at_gone"));
    EXPECT_EQ(out.messages, std::vector<std::string>{Line_Gone_Message()});
    EXPECT_LE(out.End("close_ms"), 1000) << "the close waited for the lost device";
    EXPECT_EQ(out.End("open_after"), 0);
    EXPECT_GE(to_message, -100);
    EXPECT_LE(to_end, 6500) << "Send_File went on after the loss";
    if (gone >= 0) {
      // A write may fail a moment before the node goes.
      EXPECT_GE(out.End("first_msg_ms") - gone, -200);
      EXPECT_LE(out.End("first_msg_ms") - gone, 500);
      EXPECT_LE(out.End("cpu_after_gone_ms") * 2, busy_wall + 100) << "a busy loop after the unplug";
    }
  }
};

// The settings the guest's driver holds for each method.
const char* const kOptical_Line = "bps=9600 cs=8 parenb=1 parodd=1 cstopb=0 crtscts=0 ixon=0 ixoff=0 ixany=0";
std::string Cable_Line(int bps) {
  return "bps=" + std::to_string(bps) +
         " cs=8 parenb=0 parodd=0 cstopb=0 crtscts=0 ixon=1 ixoff=1 ixany=0 vstart=11 vstop=13";
}

bool Starts_With(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

std::vector<int> Codes(const Outcome& out) {
  std::vector<int> codes;
  for (const auto& e : out.events) codes.push_back(e.code);
  return codes;
}

#define EXPECT_RAN(out) \
  ASSERT_TRUE((out).ran && (out).failure.empty()) << (out).failure << "\n" << (out).sim_log

TEST_P(Vm_Link, OpticalTransferArrivesWhole) {
  constexpr std::size_t kSize = 40000;
  const Outcome out = Run(GetParam(), "method=opt size=40000", {"--method", "opt"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(true, kSize) + "\x1A\x0D\x0A") << out.received.size() << " bytes";
  EXPECT_TRUE(out.Log_Has("line opened: 9600 bit/s, 8 data bits, odd parity, 1 stop bit")) << out.sim_log;
  EXPECT_FALSE(out.Log_Has("frame 2")) << out.sim_log;
  ASSERT_FALSE(out.lines.empty());
  EXPECT_TRUE(Starts_With(out.lines.front(), kOptical_Line)) << out.lines.front();
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(Codes(out), std::vector<int>{}) << "line events on a quiet line";
}

TEST_P(Vm_Link, CableTransferArrivesWhole) {
  constexpr std::size_t kSize = 40000;
  const Outcome out =
      Run(GetParam(), "method=cable size=40000 speed=6", {"--method", "cable", "--speed", "19200"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(false, kSize)) << out.received.size() << " bytes";
  EXPECT_TRUE(out.Log_Has("line opened: 19200 bit/s, 8 data bits, no parity, 1 stop bit")) << out.sim_log;
  ASSERT_FALSE(out.lines.empty());
  EXPECT_EQ(out.lines.front(), Cable_Line(19200));
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(Codes(out), std::vector<int>{}) << "line events on a quiet line";
}

// The IR commander's bytes on a line without parity, then the port closed
// and opened again at once for the optical line: the driver's close and
// reopen in between, the simulator seeing the new opening by its settings.
TEST_P(Vm_Link, IrCommanderThenTheOpticalLine) {
  const Outcome out = Run(GetParam(), "method=opt size=3000 ir=1", {"--method", "opt"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(true, 3000) + "\x1A\x0D\x0A") << out.received.size() << " bytes";
  const auto ir_line = out.sim_log.find("line opened: 9600 bit/s, 8 data bits, no parity");
  const auto ir_bytes = out.sim_log.find("the IR commander's initialisation");
  const auto optical_line = out.sim_log.find("line opened: 9600 bit/s, 8 data bits, odd parity");
  ASSERT_NE(ir_line, std::string::npos) << out.sim_log;
  ASSERT_NE(ir_bytes, std::string::npos) << out.sim_log;
  ASSERT_NE(optical_line, std::string::npos) << out.sim_log;
  EXPECT_LT(ir_line, optical_line) << out.sim_log;
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_TRUE(Starts_With(out.lines[0], "bps=9600 cs=8 parenb=0 parodd=0 cstopb=0 crtscts=0 ixon=0"))
      << out.lines[0];
  EXPECT_TRUE(Starts_With(out.lines[1], kOptical_Line)) << out.lines[1];
}

// A break in the middle of a cable stream on the 16550: QEMU's telnet
// socket turns FF F3 into a break, the 8250 driver counts it, and the port
// raises event 1001 through OnComm within half a second. The program's
// handler shows no message for a break and the transfer goes on: the whole
// stream and its end mark arrive. (ftdi_sio ignores the break flag that
// QEMU's FTDI sends: no case for the USB adapter.)
TEST_F(Vm_Uart, BreakRaisesTheLineEvent) {
  constexpr std::size_t kSize = 20000;
  const auto end = Telnet_Break_End(4000);
  const Outcome out = Run_Case(*guest_, Device::Uart, "method=cable size=20000 speed=6", *end);
  EXPECT_RAN(out);
  ASSERT_GE(out.mark_host, 0) << "no break sent: " << out.sim_log;
  EXPECT_EQ(Codes(out), std::vector<int>{comm_event::kBreak});
  if (!out.events.empty()) {
    const long long after = out.events.front().host_ms - out.mark_host;
    std::printf("  16550: event %d reported %lld ms after the break was sent\n", out.events.front().code, after);
    EXPECT_GE(after, 0) << "an event before the break";
    EXPECT_LE(after, 500);
  }
  EXPECT_TRUE(out.messages.empty());
  EXPECT_EQ(out.End("ok"), 1);
  EXPECT_TRUE(out.received == Vm_Content(false, kSize) + std::string("\x1A\x00", 2))
      << out.received.size() << " bytes";
}

// The Zaurus stops the stream with XOFF after 1000 bytes and lets it go on
// 1.5 s later: the 16550's driver holds its output (the guest's queue stands
// still for a second or more), then sends the rest.
TEST_F(Vm_Uart, CableUnderXoffXon) {
  constexpr std::size_t kSize = 60000;
  const Outcome out = Run(Device::Uart, "method=cable size=60000 speed=6",
                          {"--method", "cable", "--xoff-after", "1000", "--xon-after", "1500"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(false, kSize)) << out.received.size() << " bytes";
  std::printf("  16550: output stood still for at most %lld ms, at most %lld bytes queued\n",
              out.End("longest_hold_ms"), out.End("max_queued"));
  EXPECT_GE(out.End("longest_hold_ms"), 1000);
}

// The end mark waits in the driver's queue behind an XOFF sent right after
// the last line: the transfer ends only once it has left (TIOCOUTQ 0).
TEST_F(Vm_Uart, EndMarkLeavesARealQueue) {
  const Outcome out = Run(Device::Uart, "method=cable size=2000 speed=6",
                          {"--method", "cable", "--xoff-after", "2000", "--xon-after", "3500"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
  EXPECT_EQ(out.sim_status, 0) << out.sim_log;
  EXPECT_EQ(out.received, Vm_Content(false, 2000));
  EXPECT_TRUE(out.Log_Has("end mark 1A 00")) << out.sim_log;
  std::printf("  16550: Send_File took %lld ms; the end mark stood queued for %lld ms\n", out.End("ms"),
              out.End("longest_hold_ms"));
  EXPECT_GE(out.End("ms"), 3300) << "ended before the XON let the end mark go";
  EXPECT_GE(out.End("longest_hold_ms"), 800);
}

// Held for good: the user cancels; the end mark never goes and closing the
// port does not wait for it.
TEST_F(Vm_Uart, EndMarkHeldThenCancel) {
  const Outcome out = Run(Device::Uart, "method=cable size=2000 speed=6 cancel_after_ms=3000",
                          {"--method", "cable", "--xoff-after", "2000"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 0) << out.sim_log;
  EXPECT_EQ(out.messages, std::vector<std::string>{Line_Cancelled_Message()});
  EXPECT_FALSE(out.Log_Has("end mark 1A 00")) << out.sim_log;
  EXPECT_LE(out.End("first_msg_ms") - out.End("cancel_ms"), 500);
  EXPECT_LE(out.End("ms") - out.End("cancel_ms"), 1000) << "the close waited";
  EXPECT_LE(out.End("close_ms"), 1000) << "the close waited";
  EXPECT_EQ(out.End("open_after"), 0);
}

// A cancel on a held line: the first message within 0.5 s, nothing handed
// to the port after it, and what the driver held never leaves, not even once
// the Zaurus sends XON (1.5 s after the cancel); no busy wait on the held line.
TEST_F(Vm_Uart, CancelOnAHeldLine) {
  const Outcome out = Run(Device::Uart, "method=cable size=150000 speed=6 cancel_held_ms=300",
                          {"--method", "cable", "--xoff-after", "1000", "--xon-after", "1800"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 0) << out.sim_log;
  ASSERT_GE(out.End("cancel_ms"), 0);
  ASSERT_FALSE(out.messages.empty());
  EXPECT_TRUE(out.messages.front() == Line_Cancelled_Message() ||
              out.messages.front() == Send_Cancelled_Message());
  EXPECT_LE(out.End("first_msg_ms") - out.End("cancel_ms"), 500);
  EXPECT_LE(out.End("written") - out.End("written_at_cancel"), 0) << "handed to the port after the cancel";
  std::printf("  16550: cancel after %lld ms; message %lld ms later; %zu bytes arrived of %lld handed to the "
              "port; during the hold %lld ms of CPU in %lld ms\n",
              out.End("cancel_ms"), out.End("first_msg_ms") - out.End("cancel_ms"), out.received.size(),
              out.End("written"), out.End("cpu_held_ms"), out.End("held_wall_ms"));
  EXPECT_LT(static_cast<long long>(out.received.size()), out.End("written") - 100) << out.sim_log;
  EXPECT_LT(out.End("cpu_held_ms") * 2, out.End("held_wall_ms")) << "a busy wait on the held line";
  EXPECT_EQ(out.End("open_after"), 0);
}

// QEMU's FTDI adapter ignores XON/XOFF (a real FT232 obeys it in the chip
// when ftdi_sio asks): on it the Zaurus's XOFF stops nothing, so these cases
// show only that a cable transfer that meets XOFF and XON, or XOFF right
// before the end mark, still completes whole. Holding is tested on the 16550.
TEST_F(Vm_Ftdi, XoffIgnoredByQemuTheStreamStillCompletes) {
  const struct {
    const char* what;
    std::size_t size;
    std::vector<std::string> sim;
  } kCases[] = {
      {"XOFF after 1000 bytes, XON 1.5 s later", 60000,
       {"--method", "cable", "--xoff-after", "1000", "--xon-after", "1500"}},
      {"XOFF right before the end mark, XON 3.5 s later", 2000,
       {"--method", "cable", "--xoff-after", "2000", "--xon-after", "3500"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Outcome out =
        Run(Device::Usb, "method=cable size=" + std::to_string(c.size) + " speed=6", c.sim);
    EXPECT_RAN(out);
    EXPECT_EQ(out.End("ok"), 1) << out.sim_log;
    EXPECT_EQ(out.sim_status, 0) << out.sim_log;
    EXPECT_TRUE(out.received == Vm_Content(false, c.size)) << out.received.size() << " bytes";
    EXPECT_TRUE(out.messages.empty());
    std::printf("  FTDI, %s: Send_File took %lld ms, output stood still for at most %lld ms\n", c.what,
                out.End("ms"), out.End("longest_hold_ms"));
  }
}

// A cancel in the middle of the stream on the USB adapter: the first message
// within 0.5 s, at most the character written right after the event point
// that saw it handed to the port, no more arriving than was handed over.
TEST_F(Vm_Ftdi, CancelMidStream) {
  const Outcome out = Run(Device::Usb, "method=cable size=150000 speed=6 cancel_after_ms=1500",
                          {"--method", "cable"});
  EXPECT_RAN(out);
  EXPECT_EQ(out.End("ok"), 0) << out.sim_log;
  ASSERT_GE(out.End("cancel_ms"), 0);
  ASSERT_FALSE(out.messages.empty());
  EXPECT_TRUE(out.messages.front() == Line_Cancelled_Message() ||
              out.messages.front() == Send_Cancelled_Message());
  EXPECT_LE(out.End("first_msg_ms") - out.End("cancel_ms"), 500);
  EXPECT_LE(out.End("written") - out.End("written_at_cancel"), 2) << "handed to the port after the cancel";
  EXPECT_LE(static_cast<long long>(out.received.size()), out.End("written")) << out.sim_log;
  EXPECT_TRUE(out.received == Vm_Content(false, 150000).substr(0, out.received.size()));
  std::printf("  FTDI: cancel after %lld ms; message %lld ms later; %zu bytes arrived of %lld handed to the port\n",
              out.End("cancel_ms"), out.End("first_msg_ms") - out.End("cancel_ms"), out.received.size(),
              out.End("written"));
  EXPECT_EQ(out.End("open_after"), 0);
}

// Block 3's ACK comes 4 s late; the adapter is pulled 0.2 s into that wait.
// The frame has left by then, so nothing is queued: this case is about the
// wait for a reply, the next one about a queue.
TEST_F(Vm_Unplug, DuringTheOpticalAckWait) {
  const Outcome out = Run(Device::Usb, "method=opt size=40000", {"--method", "opt", "--late-ack", "3:4000"},
                          "block 3 (number 3): 512 bytes, frame 1", 200);
  EXPECT_RAN(out);
  Expect_A_Quick_Quiet_End(out);
}

// Pulled in the middle of a flowing stream, with the driver's transfers in
// flight (the simulator reads all; its XOFF after 20000 bytes is only the
// moment to unplug, since QEMU's FTDI ignores it). Five times: a close that
// comes before the kernel has hung the tty up waited 30 s in about one
// unplug in four before the port waited for the hang-up.
TEST_F(Vm_Unplug, DuringTheCableStream) {
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("unplug " + std::to_string(i + 1));
    const Outcome out = Run(Device::Usb, "method=cable size=150000 speed=6",
                            {"--method", "cable", "--xoff-after", "20000"}, "sent XOFF after 20000 bytes", 0);
    EXPECT_RAN(out);
    Expect_A_Quick_Quiet_End(out);
  }
}

// Pulled out with output queued in the guest: the host reads the first
// 8000 bytes of the stream and then stops reading, so the emulator stops
// inside the adapter's transfer; the unplug is taken as the reading resumes
// (Stuck_Reader_End). Whether the guest's driver has sent what it still held
// by then is a race; the bytes handed to the port that never reached the
// socket tell, exactly, that some were queued. A close that waited for them
// would wait 30 s (the tty layer's closing wait). Up to 8 unplugs, until 2 of
// them had bytes queued; none may close slowly, and at least one must have
// had bytes queued, or the case did not test what it is for.
TEST_F(Vm_Unplug, WithOutputQueued) {
  const std::string content = Vm_Content(false, 150000);
  int with_queue = 0;
  for (int i = 0; i < 8 && with_queue < 2; ++i) {
    SCOPED_TRACE("unplug " + std::to_string(i + 1));
    const auto end = Stuck_Reader_End(8000);
    const Outcome out = Run_Case(
        *guest_, Device::Usb, "method=cable size=150000 speed=6 watch_outq=1", *end,
        [](const Outcome& o) { return o.mark_host >= 0 && Host_Ms() - o.mark_host >= 500; });
    EXPECT_RAN(out);
    const long long lost = out.End("written") - static_cast<long long>(out.received.size());
    std::printf("  unplug %d: %lld bytes handed to the port never left the guest\n", i + 1, lost);
    if (lost > 0) ++with_queue;
    Expect_A_Quick_Quiet_End(out);
    EXPECT_GE(lost, 0) << "more arrived than was handed to the port";
    EXPECT_TRUE(out.received == content.substr(0, out.received.size())) << "bytes out of order";
    EXPECT_GE(out.received.size(), 8000u);
  }
  EXPECT_GE(with_queue, 1) << "no unplug came with bytes queued";
}

INSTANTIATE_TEST_SUITE_P(Devices, Vm_Link, ::testing::Values(Device::Uart, Device::Usb),
                         [](const auto& info) {
                           return std::string(info.param == Device::Uart ? "Uart16550" : "UsbFtdi");
                         });

}  // namespace
}  // namespace korvend::test
