// The end-to-end transfers, written once for every system: Send_File with
// the system's real port layer against the simulated Zaurus. Each test runs
// one transfer; the optical ones include the real 2-second pause at the end.
//
// The file that includes this one gives, before it:
//   KORVEND_E2E        the name of the fixture (the suite's name);
//   CP932_TEXT("...")  the CP932 bytes, as a std::string, of a text written
//                      here in UTF-8 (texts outside ASCII go through it only);
//   test::E2E_Rig      what the cases need of the system:
//     Port, Host         the port and the recording host (a Port_Link_Host);
//     Make_Port(dir)     a new port whose line is the simulator's in `dir`;
//     Sim(dir, options)  the simulator, started with its line in `dir`;
//     Com_Number()       the COM number of that line;
//     Skip_Reason()      why the cases cannot run here (empty: they can);
//     Fault()            what keeps them from running although they should
//                        (empty: nothing);
//   and Sim_Process, Temp_Dir, Send_File, Send_Plan and the rest declared.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/messages.h"
#include "support/elapsed.h"
#include "support/pattern.h"

namespace korvend {
namespace {

using test::E2E_Rig;
using test::Elapsed;
using test::Pattern;
using test::Sim_Process;
using test::Temp_Dir;

const std::string kEnd_Bytes = "\x1A\x0D\x0A";

class KORVEND_E2E : public ::testing::Test {
 protected:
  // COMn of the rig's line at 9600 bit/s, the port looking up its device.
  KORVEND_E2E() {
    plan.port.number = rig.Com_Number();
    plan.line_bps = 9600;
  }
  void SetUp() override {
    if (const std::string why = rig.Skip_Reason(); !why.empty()) GTEST_SKIP() << why;
    const std::string fault = rig.Fault();
    ASSERT_TRUE(fault.empty()) << fault;
  }

  bool Send(std::string_view content, Send_Method method) {
    plan.work_file = dir.Write("KORVEND.DOW", content);
    plan.method = method;
    return Send_File(ctx);
  }
  bool Log_Has(const Sim_Process& sim, std::string_view text) const {
    return sim.Log().find(text) != std::string::npos;
  }

  E2E_Rig rig;
  Temp_Dir dir;
  const std::unique_ptr<E2E_Rig::Port> port_owner = rig.Make_Port(dir);
  E2E_Rig::Port& port = *port_owner;
  E2E_Rig::Host host;
  System_Clock clock;
  Reply_Timers timers;
  bool abort_requested = false;
  Link_Ctx ctx{port, host, clock, timers, abort_requested, {}};
  Send_Plan& plan = ctx.plan;
};

// More text than a pty holds on its way (about 64 KB), so that the sender
// is still writing when the simulator acts on what it has read.
std::string Long_Text() {
  std::string content;
  for (int i = 0; i < 3000; ++i) content += std::string(48, static_cast<char>('A' + i % 26)) + "\r\n";
  return content;
}

class Optical_Size : public KORVEND_E2E, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(Optical_Size, ArrivesWholeInBlocks) {
  const std::size_t size = GetParam();
  const std::size_t sent = size + 3;
  const std::string content = Pattern(size);
  Sim_Process sim = rig.Sim(dir, {"--method", "opt"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();

  EXPECT_TRUE(Send(content, Send_Method::Optical));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), content + kEnd_Bytes);
  const std::size_t blocks = sent / 512 + 1;
  const std::string structure = "transfer complete: " + std::to_string(blocks) +
                                (blocks == 1 ? " block (" : " blocks (") + std::to_string(sent / 512) +
                                " numbered and the final block of " + std::to_string(sent % 512) + " bytes)";
  EXPECT_TRUE(Log_Has(sim, structure)) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "line opened: 9600 bit/s, 8 data bits, odd parity, 1 stop bit, no flow control"))
      << sim.Log();
  EXPECT_FALSE(Log_Has(sim, "bad frame")) << sim.Log();
  EXPECT_TRUE(host.messages.empty());
  ASSERT_FALSE(host.gauges.empty());
  EXPECT_EQ(host.gauges.back(), 100);
  EXPECT_EQ(host.sent_texts.back(), std::to_string(size));
  EXPECT_FALSE(port.Is_Open());
}

INSTANTIATE_TEST_SUITE_P(Sizes, Optical_Size, ::testing::Values(0, 1, 508, 509, 512, 597, 1021, 100000));

class Cable_Text : public KORVEND_E2E, public ::testing::WithParamInterface<bool> {};

TEST_P(Cable_Text, ArrivesLineByLineWithTheEndMark) {
  const bool final_line_end = GetParam();
  std::string content;
  for (int i = 0; i < 40; ++i) content += CP932_TEXT("行") + std::to_string(i) + ",abc,\x83\x5C\r\n";
  content += "last line";
  if (final_line_end) content += "\r\n";
  plan.line_bps = 19200;
  Sim_Process sim = rig.Sim(dir, {"--method", "cable"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();

  EXPECT_TRUE(Send(content, Send_Method::Cable));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), final_line_end ? content : content + "\r\n");
  EXPECT_TRUE(
      Log_Has(sim, "line opened: 19200 bit/s, 8 data bits, no parity, 1 stop bit, XON/XOFF flow control"))
      << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "end mark 1A 00 after")) << sim.Log();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.gauges.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Final_Line_End, Cable_Text, ::testing::Bool());

TEST_F(KORVEND_E2E, IrCommanderThenTheOpticalLine) {
  plan.ir_start = true;
  Sim_Process sim = rig.Sim(dir, {"--method", "opt"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(Send("abc", Send_Method::Optical));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  const std::string log = sim.Log();
  const auto ir_line = log.find("line opened: 9600 bit/s, 8 data bits, no parity");
  const auto ir_bytes = log.find("the IR commander's initialisation");
  const auto optical_line = log.find("line opened: 9600 bit/s, 8 data bits, odd parity");
  ASSERT_NE(ir_line, std::string::npos) << log;
  ASSERT_NE(ir_bytes, std::string::npos) << log;
  ASSERT_NE(optical_line, std::string::npos) << log;
  EXPECT_LT(ir_line, optical_line);
  EXPECT_EQ(sim.Received(), "abc" + kEnd_Bytes);
  EXPECT_EQ(host.labels.front(), "lbl_ir shown");
}

TEST_F(KORVEND_E2E, NoiseBrokenFramesAndLateRepliesAreSurvived) {
  const std::string content = Pattern(2000);
  Sim_Process sim =
      rig.Sim(dir, {"--noise", "1", "--noise", "3", "--late-syn", "2:700", "--late-ack", "1:1500"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(Send(content, Send_Method::Optical));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), content + kEnd_Bytes);
  EXPECT_TRUE(Log_Has(sim, "a repeat of block 1")) << sim.Log();
  // The broken NAK frames in the noise must not make the sender offer block 3 again.
  EXPECT_TRUE(Log_Has(sim, "block 3 (number 3): 512 bytes, frame 1")) << sim.Log();
  EXPECT_FALSE(Log_Has(sim, "block 3 (number 3): 512 bytes, frame 2")) << sim.Log();
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(KORVEND_E2E, CanInEitherWait) {
  for (const char* fault : {"--can-syn", "--can-ack"}) {
    Temp_Dir d;
    const std::unique_ptr<E2E_Rig::Port> p_owner = rig.Make_Port(d);
    E2E_Rig::Port& p = *p_owner;
    E2E_Rig::Host h;
    Link_Ctx e{p, h, clock, timers, abort_requested, plan};
    e.plan.work_file = d.Write("KORVEND.DOW", Pattern(1500));
    e.plan.method = Send_Method::Optical;
    Sim_Process sim = rig.Sim(d, {fault, "2"});
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    EXPECT_FALSE(Send_File(e)) << fault;
    EXPECT_EQ(h.messages, std::vector<std::string>{CP932_TEXT("ザウルス側で受信を中断しました")}) << fault;
    EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
    EXPECT_FALSE(p.Is_Open());
  }
}

TEST_F(KORVEND_E2E, ThreeNaksEndWithMessageC) {
  Sim_Process sim = rig.Sim(dir, {"--nak", "2:3"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_FALSE(Send(Pattern(1500), Send_Method::Optical));
  EXPECT_EQ(host.messages,
            std::vector<std::string>{CP932_TEXT(
                "■通信エラーが発生しました\nデバッグ情報：データブロック 2で ACK タイムオーバー")});
  EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "block 2 (number 2): 512 bytes, frame 3")) << sim.Log();
  EXPECT_FALSE(Log_Has(sim, "frame 4")) << sim.Log();
}

TEST_F(KORVEND_E2E, NoSynForBlockTwoEndsWithMessageB) {
  Sim_Process sim = rig.Sim(dir, {"--no-syn", "2"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Elapsed took;
  EXPECT_FALSE(Send(Pattern(1500), Send_Method::Optical));
  EXPECT_EQ(host.messages, std::vector<std::string>{CP932_TEXT(
                               "■通信異常が発生しました\nデバッグ情報：データブロック 2で SYN が返らない")});
  EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "block 2: connection request 21 not answered")) << sim.Log();
  EXPECT_FALSE(Log_Has(sim, "connection request 22")) << sim.Log();
  EXPECT_GE(took.Ms(), 21 * 500 - 100);
}

TEST_F(KORVEND_E2E, XoffThenXonLetsTheStreamGoOn) {
  const std::string content = Long_Text();
  Sim_Process sim = rig.Sim(dir, {"--method", "cable", "--xoff-after", "1000", "--xon-after", "400"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  bool held = false;
  host.on_events = [&] { held |= port.Is_Open() && port.OutBufferCount() >= 200; };
  EXPECT_TRUE(Send(content, Send_Method::Cable));
  EXPECT_TRUE(held) << "the sender never saw its output held";
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), content);
  EXPECT_TRUE(host.messages.empty());
}

// The Zaurus holds the line with XOFF right after the last line, so that the
// end mark waits in the sender's queue: the transfer ends only once the end
// mark has left. Released, it arrives and the transfer succeeds; held for
// good, the transfer never counts as done (here the user cancels after a
// second of hold).
TEST_F(KORVEND_E2E, EndMarkHeldByXoff) {
  const std::string content = "first line\r\nlast line\r\n";
  const std::string after = std::to_string(content.size());
  {
    Sim_Process sim = rig.Sim(dir, {"--method", "cable", "--xoff-after", after, "--xon-after", "3000"});
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    EXPECT_TRUE(Send(content, Send_Method::Cable));
    EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
    EXPECT_TRUE(Log_Has(sim, "end mark 1A 00")) << sim.Log();
    EXPECT_EQ(sim.Received(), content);
    EXPECT_TRUE(host.messages.empty());
  }
  Sim_Process sim = rig.Sim(dir, {"--method", "cable", "--xoff-after", after});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Elapsed held(false);
  host.on_events = [&] {
    const bool queued = port.Is_Open() && port.OutBufferCount() > 0;
    if (queued && !held.Started()) held.Start();
    if (!queued) held.Stop();
    if (held.Started() && held.Ms() > 1000) abort_requested = true;
  };
  EXPECT_FALSE(Send(content, Send_Method::Cable));
  EXPECT_EQ(host.messages, std::vector<std::string>{CP932_TEXT("■通信を中断しました")});
  EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "sent XOFF after")) << sim.Log();
  EXPECT_FALSE(Log_Has(sim, "end mark 1A 00")) << sim.Log();
  EXPECT_FALSE(port.Is_Open());
}

TEST_F(KORVEND_E2E, XoffStallThenCancel) {
  const std::string content = Long_Text();
  Sim_Process sim = rig.Sim(dir, {"--method", "cable", "--xoff-after", "1000"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Elapsed held(false);
  host.on_events = [&] {
    if (!held.Started() && port.Is_Open() && port.OutBufferCount() >= 200) held.Start();
    if (held.Started() && held.Ms() > 300) abort_requested = true;
  };
  Elapsed took;
  EXPECT_FALSE(Send(content, Send_Method::Cable));
  EXPECT_LT(took.Ms(), 5000);
  EXPECT_EQ(host.messages, std::vector<std::string>{CP932_TEXT("■通信を中断しました")});
  EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "sent XOFF after 1000 bytes")) << sim.Log();
  EXPECT_LT(sim.Received().size(), content.size());
  EXPECT_FALSE(port.Is_Open());
}

// A line that goes away mid-transfer ends it as failed, at once, with the
// one message that the adapter or cable is gone.
TEST_F(KORVEND_E2E, LineVanishingEndsTheTransferWithTheLostLineMessage) {
  struct Case {
    Send_Method method;
    const char* sim_method;
    const char* after;
  };
  for (const Case c :
       {Case{Send_Method::Optical, "opt", "1024"}, Case{Send_Method::Cable, "cable", "1000"}}) {
    Temp_Dir d;
    const std::unique_ptr<E2E_Rig::Port> p_owner = rig.Make_Port(d);
    E2E_Rig::Port& p = *p_owner;
    E2E_Rig::Host h;
    const std::string content = Long_Text();
    Link_Ctx e{p, h, clock, timers, abort_requested, plan};
    e.plan.work_file = d.Write("KORVEND.DOW", content);
    e.plan.method = c.method;
    Sim_Process sim = rig.Sim(d, {"--method", c.sim_method, "--vanish-after", c.after});
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    Elapsed took;
    EXPECT_FALSE(Send_File(e)) << c.sim_method;
    EXPECT_LT(took.Ms(), 3000) << c.sim_method;
    EXPECT_EQ(h.messages, std::vector<std::string>{Line_Gone_Message()}) << c.sim_method;
    EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
    EXPECT_TRUE(sim.Log().find("the line goes away now") != std::string::npos) << sim.Log();
    EXPECT_FALSE(p.Is_Open());
  }
}

// The cable's line goes away after the last data byte, before the end mark
// (1A 00): the transfer fails, in the pause before the end mark rather than
// after it, and never counts as done.
TEST_F(KORVEND_E2E, LineLostJustBeforeTheEndMarkFails) {
  const std::string content = Long_Text().substr(0, 40 * 50);
  Sim_Process sim = rig.Sim(dir, {"--method", "cable", "--vanish-after", std::to_string(content.size())});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Elapsed took;
  EXPECT_FALSE(Send(content, Send_Method::Cable));
  EXPECT_LT(took.Ms(), 1500) << "the pause before the end mark did not end with the line";
  EXPECT_EQ(host.messages, std::vector<std::string>{Line_Gone_Message()});
  EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "the line goes away now")) << sim.Log();
  EXPECT_FALSE(Log_Has(sim, "end mark")) << sim.Log();
  EXPECT_FALSE(port.Is_Open());
}

// Reply codes that are neither SYN nor CAN in the SYN wait are ignored: every
// block goes out once. In the ACK wait a code may end the wait like NAK or be
// ignored; either way every block arrives once.
TEST_F(KORVEND_E2E, OtherReplyCodesInEitherWait) {
  const std::string content = Pattern(2000);
  Sim_Process sim = rig.Sim(dir, {"--syn-wait-code", "1:06", "--syn-wait-code", "2:15", "--syn-wait-code",
                                  "3:41", "--ack-wait-code", "2:41", "--ack-wait-code", "3:05"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(Send(content, Send_Method::Optical));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), content + kEnd_Bytes);
  EXPECT_TRUE(Log_Has(sim, "block 1 (number 1): 512 bytes, frame 1")) << sim.Log();
  EXPECT_FALSE(Log_Has(sim, "block 1 (number 1): 512 bytes, frame 2")) << sim.Log();
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(KORVEND_E2E, LineLostBeforeTheFirstFrame) {
  Sim_Process sim = rig.Sim(dir, {"--vanish-before-frame"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  Elapsed took;
  EXPECT_FALSE(Send(Pattern(1500), Send_Method::Optical));
  EXPECT_LT(took.Ms(), 3000);
  EXPECT_EQ(host.messages, std::vector<std::string>{Line_Gone_Message()});
  EXPECT_EQ(sim.Wait_Exit(5000), 1) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "the line goes away before the first frame")) << sim.Log();
  EXPECT_FALSE(port.Is_Open());
}

// At the line's own pace (and, on the cable, with a small adapter buffer
// that holds the line with XOFF/XON) the transfers arrive whole, every block
// acknowledged within its first window.
TEST_F(KORVEND_E2E, AtTheLinesPace) {
  const std::string optical = Pattern(1500);
  {
    Sim_Process sim = rig.Sim(dir, {"--pace"});
    ASSERT_TRUE(sim.Ready()) << sim.Log();
    EXPECT_TRUE(Send(optical, Send_Method::Optical));
    EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
    EXPECT_EQ(sim.Received(), optical + kEnd_Bytes);
    EXPECT_FALSE(Log_Has(sim, "frame 2")) << sim.Log();
  }
  plan.line_bps = 19200;
  const std::string text = Long_Text().substr(0, 50 * 60);
  Sim_Process sim = rig.Sim(dir, {"--method", "cable", "--pace", "--hold", "256"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(Send(text, Send_Method::Cable));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), text);
  // Whether the buffer is seen full or only filling depends on how the
  // sender's writes fall against the receiver's ticks; either way the line
  // must have been held and let go again.
  EXPECT_TRUE(Log_Has(sim, "sent XOFF (the adapter's buffer")) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "sent XON (the adapter's buffer has room)")) << sim.Log();
  EXPECT_TRUE(host.messages.empty());
}

// The sender answers a reply at once: the wait for it wakes when the reply
// arrives rather than at the end of its rest. The simulator tells how long
// after its SYN the frame came and after its ACK the next request (median);
// a wait that rests its full time would make them 10 to 20 ms.
TEST_F(KORVEND_E2E, RepliesAreAnsweredAtOnce) {
  const std::string content = Pattern(10 * 1024);
  Sim_Process sim = rig.Sim(dir, {"--method", "opt"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(Send(content, Send_Method::Optical));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  const std::string log = sim.Log();
  const auto median = [&](const std::string& after) {
    const auto at = log.find(after + " median ");
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + after.size() + 8);
  };
  const double syn = median("after SYN");
  const double ack = median("after ACK");
  ASSERT_GE(syn, 0) << log;
  ASSERT_GE(ack, 0) << log;
  // An answer at once takes about a millisecond; generous for a loaded
  // machine (under Wine, tests running side by side share one Wine server,
  // which every read and write passes through).
  EXPECT_LT(syn, 8.0) << log;
  EXPECT_LT(ack, 8.0) << log;
}

// A byte other than XON in an XOFF stall does not restart the stream: the
// simulator refuses a sender that goes on before XON.
TEST_F(KORVEND_E2E, OnlyXonEndsAnXoffStall) {
  const std::string content = Long_Text();
  Sim_Process sim = rig.Sim(
      dir, {"--method", "cable", "--xoff-after", "1000", "--stall-byte", "41", "--xon-after", "1000"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(Send(content, Send_Method::Cable));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_TRUE(Log_Has(sim, "sent the byte 41 during the XOFF stall")) << sim.Log();
  EXPECT_EQ(sim.Received(), content);
  EXPECT_TRUE(host.messages.empty());
}

// A SYN just before every ACK (a slow PDA answering an earlier request)
// costs no retry: every frame goes out once.
TEST_F(KORVEND_E2E, StaleSynBeforeEveryAck) {
  const std::string content = Pattern(2000);
  Sim_Process sim = rig.Sim(dir, {"--stale-syn"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(Send(content, Send_Method::Optical));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), content + kEnd_Bytes);
  EXPECT_FALSE(Log_Has(sim, "frame 2")) << sim.Log();
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace korvend
