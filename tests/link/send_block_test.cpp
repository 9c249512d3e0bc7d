// The block frame, the reply-frame rule and every row of Send_Block's state
// table, in simulated time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/fake_link.h"
#include "link/protocol.h"

namespace korvend {
namespace {

using test::Fake_Zaurus;
using test::Reply;
using Answer = Fake_Zaurus::Answer;

// Taking the bytes as ints keeps zero bytes, which a plain string literal would end at, and lets
// values above 7F be written as they appear on the line.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A frame is the number low byte first, the tag, the length high byte first, the payload, then a
// checksum low byte first. The checksum is the sum of the payload bytes alone, modulo 65536: "abc"
// gives 97 + 98 + 99 = 294 = 0x126, sent as 26 01, and an empty payload gives 00 00 although the
// header is not zero. The number -1 goes out as FF FF.
TEST(Block_Frame, FramesAndChecksumsByteForByte) {
  struct Case {
    const char* what;
    std::string payload;
    std::int32_t number;
    std::string head;      // number, tag, length
    std::string checksum;  // the last two bytes
  };
  const std::vector<Case> cases = {
      {"final block abc", "abc", -1, Bytes({0xFF, 0xFF, 0x01, 0x40, 0xFE, 0x00, 0x03}), Bytes({0x26, 0x01})},
      {"empty final block", "", -1, Bytes({0xFF, 0xFF, 0x01, 0x40, 0xFE, 0x00, 0x00}), Bytes({0x00, 0x00})},
      {"block 1 of 512 FF bytes", std::string(512, '\xFF'), 1,
       Bytes({0x01, 0x00, 0x01, 0x40, 0xFE, 0x02, 0x00}), Bytes({0x00, 0xFE})},  // 130560 % 65536
      {"block 258, length high byte first", std::string(300, '\x01'), 258,
       Bytes({0x02, 0x01, 0x01, 0x40, 0xFE, 0x01, 0x2C}), Bytes({0x2C, 0x01})},
      {"last usable block number", "\x80", 65534, Bytes({0xFE, 0xFF, 0x01, 0x40, 0xFE, 0x00, 0x01}),
       Bytes({0x80, 0x00})},
  };
  for (const auto& c : cases) {
    const std::string frame = Block_Frame(Block_Data(c.payload), c.number);
    EXPECT_EQ(frame, c.head + c.payload + c.checksum) << c.what;
  }
}

// A reply is 96 82 and a code. Zeros are skipped only ahead of the 96; any other mismatch drops
// the frame along with the byte that broke it. So in 96 96 82 16 the second 96 is used up by the
// mismatch, and 82 16 then match nothing. The third byte is taken as it comes, even if it is 96.
TEST(Reply_Reader, FindsFramesByTheRule) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> codes;
  };
  const std::vector<Case> cases = {
      {"leading zeros", Bytes({0x00, 0x00, 0x96, 0x82, 0x16}), {0x16}},
      {"a zero after 96 drops the frame", Bytes({0x96, 0x00, 0x82, 0x16}), {}},
      {"the dropping byte is no new 96", Bytes({0x96, 0x96, 0x82, 0x16}), {}},
      {"a frame after a dropped one", Bytes({0x96, 0x41, 0x96, 0x82, 0x06}), {0x06}},
      {"the code may be 96", Bytes({0x96, 0x82, 0x96, 0x96, 0x82, 0x15}), {0x96, 0x15}},
      {"noise and two frames", Bytes({0x41, 0x96, 0x82, 0x06, 0xFF, 0x96, 0x82, 0x18}), {0x06, 0x18}},
      {"a data header is no reply", Bytes({0x96, 0x81, 0x10}), {}},
  };
  for (const auto& c : cases) {
    // The reader keeps its place in a frame between calls, so each case needs a new one.
    Reply_Reader reader;
    std::vector<int> codes;
    // Where char is signed, a plain char would hand 96 to Feed as a negative number.
    for (unsigned char b : c.bytes) {
      const int code = reader.Feed(b);
      // A negative result means that no frame is complete yet. Zero has to count as a code,
      // because 96 82 00 is a complete reply.
      if (code >= 0) codes.push_back(code);
    }
    EXPECT_EQ(codes, c.codes) << c.what;
  }
}

// The rig supplies the port, host, timers, fake Zaurus and context. Tests that loop over cases
// build a rig of their own for each case, so that writes, messages and request counts start from
// nothing.
class Send_Block_Test : public ::testing::Test, protected test::Link_Rig {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a closed port.
  void SetUp() override { ASSERT_TRUE(port.Open(nullptr, nullptr)); }

  // Counts of what was written.
  int Count(std::string_view bytes) const {
    int n = 0;
    // Only a write that equals the bytes as a whole counts, so the same bytes inside a longer
    // frame add nothing.
    for (const auto& w : port.writes) n += w.bytes == bytes;
    return n;
  }
  // The times are simulated milliseconds in the order of writing, so the difference of two
  // neighbours is the length of the wait between them.
  std::vector<std::int64_t> Times_Of(std::string_view bytes) const {
    std::vector<std::int64_t> times;
    for (const auto& w : port.writes) {
      if (w.bytes == bytes) times.push_back(w.at);
    }
    return times;
  }

  const std::string data = Block_Data(std::string(kBlock_Size, 'x'));
};

TEST_F(Send_Block_Test, ConnectWaitsForSynThenSendsHeaderAndFrame) {
  bool syn_timer_seen = false;
  bool ack_timer_seen = false;
  // The callback runs while Send_Block waits. Until the fake has received a frame the wait is for
  // SYN, afterwards for ACK. Each flag is or-ed, so one sighting of the right timer running alone
  // is enough and later calls cannot clear it.
  host.on_events = [&] {
    if (zaurus.frames.empty()) {
      syn_timer_seen |=
          timers.tim_syn.Enabled && timers.tim_syn.Interval == kSyn_Window_Ms && !timers.tim_ack.Enabled;
    } else {
      ack_timer_seen |=
          timers.tim_ack.Enabled && timers.tim_ack.Interval == kAck_Window_Ms && !timers.tim_syn.Enabled;
    }
  };
  // The second value of an Answer is its delay in ms. The delays keep both waits open long enough
  // for the callback to see the timers.
  zaurus.on_request = [](int, int) { return Answer{Reply(kSYN), 100}; };
  zaurus.on_frame = [](int, int, std::string_view) { return Answer{Reply(kACK), 300}; };

  EXPECT_TRUE(Send_Block(ctx, data, 1));
  ASSERT_EQ(port.writes.size(), 3u);
  EXPECT_EQ(port.writes[0].bytes, LINK_ENQ);
  EXPECT_EQ(port.writes[1].bytes, LINK_DATA);
  EXPECT_EQ(port.writes[2].bytes, Block_Frame(data, 1));
  EXPECT_TRUE(syn_timer_seen);
  EXPECT_TRUE(ack_timer_seen);
  EXPECT_FALSE(timers.tim_syn.Enabled);
  EXPECT_FALSE(timers.tim_ack.Enabled);
  EXPECT_EQ(timers.tim_ack.Interval, 0);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Send_Block_Test, LampsAndStatusLabelOfOneBlock) {
  EXPECT_TRUE(Send_Block(ctx, data, 1));
  // The whole sequence is compared, so an added, missing or reordered switch fails. The second
  // "s_send off" has no "on" before it: the lamp is put out again at the end even if it is already
  // dark.
  EXPECT_EQ(host.display, (std::vector<std::string>{"lbl_status hidden", "s_send on", "s_send off",
                                                    "s_receive on", "s_receive off", "s_send off"}));
}

// All the codes arrive in one delivery ahead of the SYN. One request and one frame show that none
// of them ended the wait or caused a repeat. CAN is not among them, as it does end this wait.
TEST_F(Send_Block_Test, SynWaitIgnoresEveryOtherCode) {
  zaurus.on_request = [](int, int) {
    return Answer{Reply(kACK) + Reply(kNAK) + Reply(0x05) + Reply(0x41) + Reply(0x00) + Reply(kSYN), 10};
  };
  EXPECT_TRUE(Send_Block(ctx, data, 2));
  EXPECT_EQ(Count(LINK_ENQ), 1);
  EXPECT_EQ(zaurus.frames.size(), 1u);
}

TEST_F(Send_Block_Test, BrokenReplyFrameDoesNotConnect) {
  // 96 00 82 16 is no SYN: the request is repeated after the window.
  zaurus.on_request = [](int, int n) {
    // The second answer starts with two zeros, which the reader skips, so it does connect.
    return n == 1 ? Answer{Bytes({0x96, 0x00, 0x82, 0x16})} : Answer{Bytes({0x00, 0x00, 0x96, 0x82, 0x16})};
  };
  EXPECT_TRUE(Send_Block(ctx, data, 1));
  const auto times = Times_Of(LINK_ENQ);
  ASSERT_EQ(times.size(), 2u);
  // The broken reply must not shorten the window, and the repeat may come at most 30 ms after it
  // ends.
  EXPECT_GE(times[1] - times[0], kSyn_Window_Ms);
  EXPECT_LT(times[1] - times[0], kSyn_Window_Ms + 30);
}

TEST_F(Send_Block_Test, SynTimeoutRepeatsTheRequestEvery500Ms) {
  // Three unanswered requests and a fourth that gets its SYN leave three gaps to measure.
  zaurus.on_request = [](int, int n) { return n <= 3 ? Answer{} : Answer{Reply(kSYN)}; };
  EXPECT_TRUE(Send_Block(ctx, data, 5));
  const auto times = Times_Of(LINK_ENQ);
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], kSyn_Window_Ms);
    EXPECT_LT(times[i] - times[i - 1], kSyn_Window_Ms + 30);
  }
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Send_Block_Test, LateSynIsReadInTheNextWindow) {
  zaurus.on_request = [](int, int n) {
    // The only SYN comes 150 ms into the second window, and the second request itself gets no
    // answer. The block can connect only if repeating the request leaves late input readable.
    return n == 1 ? Answer{Reply(kSYN), kSyn_Window_Ms + 150} : Answer{};
  };
  EXPECT_TRUE(Send_Block(ctx, data, 3));
  EXPECT_EQ(Count(LINK_ENQ), 2);
  EXPECT_EQ(zaurus.frames.size(), 1u);
}

// Each limit counts the repeats, so limit + 1 requests go out. Blocks 1 and -1 share the
// first-block limit and its message; a short work file consists of block -1 alone.
TEST_F(Send_Block_Test, ConnectionLimits) {
  struct Case {
    std::int32_t number;
    int requests;
    std::string message;
  };
  const std::vector<Case> cases = {
      {1, kFirst_Block_Connect_Limit + 1,
       "■ザウルスの受信準備ができていません\nデバッグ情報：コネクションフェーズで応答無し"},
      {-1, kFirst_Block_Connect_Limit + 1,
       "■ザウルスの受信準備ができていません\nデバッグ情報：コネクションフェーズで応答無し"},
      {2, kConnect_Limit + 1, "■通信異常が発生しました\nデバッグ情報：データブロック 2で SYN が返らない"},
      {300, kConnect_Limit + 1, "■通信異常が発生しました\nデバッグ情報：データブロック 300で SYN が返らない"},
  };
  for (const auto& c : cases) {
    test::Link_Rig r{plan};
    ASSERT_TRUE(r.port.Open(nullptr, nullptr));
    r.zaurus.on_request = [](int, int) { return Answer{}; };
    const std::int64_t start = r.clock.now;

    EXPECT_FALSE(Send_Block(r.ctx, data, c.number)) << c.number;
    // The fake counts blocks as they come and does not go by their numbers, so the key is 1 even
    // for block 300 or -1.
    EXPECT_EQ(r.zaurus.requests[1], c.requests) << c.number;
    EXPECT_TRUE(r.zaurus.frames.empty());
    EXPECT_EQ(r.host.messages, std::vector<std::string>{c.message}) << c.number;
    EXPECT_FALSE(r.timers.tim_syn.Enabled);
    // The last request also gets its full window before the failure is reported.
    EXPECT_GE(r.clock.now - start, c.requests * std::int64_t{kSyn_Window_Ms}) << c.number;
  }
}

TEST_F(Send_Block_Test, AckWaitEndsOnNakAndCodesFromTheSpaceUpAndIgnoresOtherControlCodes) {
  // A late SYN (a slow Zaurus answering an earlier request) or ENQ must not
  // cost the block a retry; a code from the space up ends the wait like NAK.
  struct Case {
    int code;
    bool ends_wait;
  };
  // The pair 1F and 20 marks the edge between ignored and ending codes. 96 and FF check that high
  // codes are compared as unsigned values. CAN is left out because it ends the transfer instead of
  // causing a retry.
  const std::vector<Case> cases = {{kNAK, true}, {0x00, false}, {0x05, false}, {kSYN, false}, {0x1F, false},
                                   {0x20, true}, {0x41, true},  {0x7F, true},  {0x96, true},  {0xFF, true}};
  for (const auto& c : cases) {
    test::Link_Rig r{plan};
    ASSERT_TRUE(r.port.Open(nullptr, nullptr));
    // A code that ends the wait is answered alone, and the offer again gets
    // the ACK; a code that is ignored is followed by the ACK 100 ms later,
    // inside the same window.
    r.zaurus.on_frame = [&](int, int attempt, std::string_view) {
      if (attempt > 1) return Answer{Reply(kACK)};
      if (c.ends_wait) return Answer{Reply(c.code)};
      r.port.Deliver(Reply(c.code), 5);
      return Answer{Reply(kACK), 100};
    };
    EXPECT_TRUE(Send_Block(r.ctx, data, 7)) << c.code;
    // A code that ends the wait costs one more frame; an ignored one leaves the first frame to be
    // acknowledged.
    EXPECT_EQ(r.zaurus.frames.size(), c.ends_wait ? 2u : 1u) << "code " << c.code;
    EXPECT_TRUE(r.host.messages.empty());
  }
}

// A retry goes back to the connection request and does not just repeat the frame, hence two rounds
// of three writes.
TEST_F(Send_Block_Test, NakOfferTheBlockAgainFromAConnectionRequest) {
  zaurus.on_frame = [](int, int attempt, std::string_view) {
    return attempt == 1 ? Answer{Reply(kNAK)} : Answer{Reply(kACK)};
  };
  EXPECT_TRUE(Send_Block(ctx, data, 1));
  ASSERT_EQ(port.writes.size(), 6u);
  const std::string frame = Block_Frame(data, 1);
  const std::vector<std::string> expected = {std::string(LINK_ENQ), std::string(LINK_DATA), frame,
                                             std::string(LINK_ENQ), std::string(LINK_DATA), frame};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(port.writes[i].bytes, expected[i]) << i;
  // s_receive turned on at the first failure and stays on through the retry.
  EXPECT_EQ(host.Display_Of("s_receive"),
            (std::vector<std::string>{"s_receive on", "s_receive on", "s_receive off"}));
}

TEST_F(Send_Block_Test, AckTimeoutOffersTheBlockAgainAfter1200Ms) {
  zaurus.on_frame = [](int, int attempt, std::string_view) {
    return attempt == 1 ? Answer{} : Answer{Reply(kACK)};
  };
  EXPECT_TRUE(Send_Block(ctx, data, 1));
  const auto frames = Times_Of(Block_Frame(data, 1));
  ASSERT_EQ(frames.size(), 2u);
  const auto requests = Times_Of(LINK_ENQ);
  ASSERT_EQ(requests.size(), 2u);
  // The window runs from the first frame to the next request. Measuring from frame to frame would
  // add the second connection phase.
  EXPECT_GE(requests[1] - frames[0], kAck_Window_Ms);
  EXPECT_LT(requests[1] - frames[0], kAck_Window_Ms + 30);
}

TEST_F(Send_Block_Test, ThirdFailureIsMessageC) {
  zaurus.on_frame = [](int, int, std::string_view) { return Answer{Reply(kNAK)}; };
  EXPECT_FALSE(Send_Block(ctx, data, 4));
  // The limit counts the repeats after the first offer. Every offer makes its own connection, so
  // requests and frames are equal in number.
  EXPECT_EQ(Count(Block_Frame(data, 4)), kAck_Failure_Limit + 1);
  EXPECT_EQ(Count(LINK_ENQ), kAck_Failure_Limit + 1);
  EXPECT_EQ(host.messages,
            std::vector<std::string>{
                "■通信エラーが発生しました\nデバッグ情報：データブロック 4で ACK タイムオーバー"});
  EXPECT_FALSE(timers.tim_ack.Enabled);
}

// Silence ends in the same message as repeated NAKs. The number is set with a leading space unless
// it has a minus sign: " 4" above, "-1" here.
TEST_F(Send_Block_Test, MessageCForTheFinalBlockShowsMinusOne) {
  zaurus.on_frame = [](int, int, std::string_view) { return Answer{}; };
  EXPECT_FALSE(Send_Block(ctx, Block_Data("abc"), -1));
  EXPECT_EQ(host.messages,
            std::vector<std::string>{
                "■通信エラーが発生しました\nデバッグ情報：データブロック-1で ACK タイムオーバー"});
}

// CAN is final in either wait: there is no second request and no second frame, both timers stop
// and the send lamp goes out.
TEST_F(Send_Block_Test, CanInEitherWaitIsMessageD) {
  for (const bool in_syn_wait : {true, false}) {
    test::Link_Rig r{plan};
    ASSERT_TRUE(r.port.Open(nullptr, nullptr));
    if (in_syn_wait) {
      r.zaurus.on_request = [](int, int) { return Answer{Reply(kCAN)}; };
    } else {
      r.zaurus.on_frame = [](int, int, std::string_view) { return Answer{Reply(kCAN)}; };
    }
    EXPECT_FALSE(Send_Block(r.ctx, data, 2));
    EXPECT_EQ(r.host.messages, std::vector<std::string>{"ザウルス側で受信を中断しました"});
    EXPECT_EQ(r.zaurus.frames.size(), in_syn_wait ? 0u : 1u);
    EXPECT_EQ(r.zaurus.requests[1], 1);
    EXPECT_FALSE(r.timers.tim_syn.Enabled);
    EXPECT_FALSE(r.timers.tim_ack.Enabled);
    EXPECT_EQ(r.host.display.back(), "s_send off");
  }
}

TEST_F(Send_Block_Test, CancelInEitherWaitEndsAtOnceWithoutMessage) {
  for (const bool in_syn_wait : {true, false}) {
    test::Link_Rig r{plan};
    ASSERT_TRUE(r.port.Open(nullptr, nullptr));
    r.zaurus.on_request = [&](int, int) { return in_syn_wait ? Answer{} : Answer{Reply(kSYN)}; };
    r.zaurus.on_frame = [](int, int, std::string_view) { return Answer{}; };
    const std::int64_t start = r.clock.now;
    r.host.on_events = [&] {
      // The flag is set 300 ms in, well inside either window, so ending before 400 ms shows that
      // the wait itself notices the cancel and does not run to its timeout.
      if (r.clock.now - start >= 300) r.abort_requested = true;
    };
    EXPECT_FALSE(Send_Block(r.ctx, data, 1));
    EXPECT_TRUE(r.host.messages.empty());
    EXPECT_EQ(r.zaurus.requests[1], 1);
    EXPECT_EQ(r.zaurus.frames.size(), in_syn_wait ? 0u : 1u);
    EXPECT_LT(r.clock.now - start, 400);
    EXPECT_EQ(r.host.Display_Of("s_").back(), "s_send off");
  }
}

TEST_F(Send_Block_Test, FailedWriteEndsWithoutMessage) {
  // Writes 0, 1 and 2 are the request, the data header and the frame. A refused write is not
  // recorded, so the number recorded equals the index of the one that failed.
  for (const long failing_write : {0L, 1L, 2L}) {
    test::Link_Rig r{plan};
    ASSERT_TRUE(r.port.Open(nullptr, nullptr));
    r.port.fail_output_from = failing_write;
    EXPECT_FALSE(Send_Block(r.ctx, data, 1)) << failing_write;
    EXPECT_EQ(r.port.writes.size(), static_cast<std::size_t>(failing_write));
    EXPECT_TRUE(r.host.messages.empty());
  }
}

TEST_F(Send_Block_Test, UnusableNumbersAndSizesWriteNothing) {
  EXPECT_FALSE(Send_Block(ctx, data, 0));
  EXPECT_FALSE(Send_Block(ctx, data, -2));
  // The number after the last would go out as FF FF, the final block's mark.
  EXPECT_FALSE(Send_Block(ctx, data, kLast_Block_Number + 1));
  // This number is 65536, whose low 16 bits are zero.
  EXPECT_FALSE(Send_Block(ctx, data, kLast_Block_Number + 2));
  EXPECT_FALSE(Send_Block(ctx, "x", 1));
  EXPECT_FALSE(Send_Block(ctx, Block_Data(std::string(kBlock_Size + 1, 'x')), 1));
  // This has to come before the valid call below, which does write.
  EXPECT_TRUE(port.writes.empty());
  EXPECT_TRUE(Send_Block(ctx, data, kLast_Block_Number));
  EXPECT_EQ(port.writes.back().bytes.substr(0, 2), "\xFE\xFF");
}

// A tick sets a flag that stays set until the caller clears it, which is why the test resets it
// between updates. Started at 1000 with 500 ms, the timer is due at 1500, and an update at exactly
// that time counts.
TEST(Reply_Timers, TickEveryIntervalUntilStopped) {
  Reply_Timers timers;
  timers.tim_syn.Start(500, 1000);
  timers.Update(1499);
  EXPECT_FALSE(timers.syn_timeout);
  timers.Update(1500);
  EXPECT_TRUE(timers.syn_timeout);
  timers.syn_timeout = false;
  timers.Update(1999);
  EXPECT_FALSE(timers.syn_timeout);
  timers.Update(3700);  // several ticks missed: one tick, the next due at 4000
  EXPECT_TRUE(timers.syn_timeout);
  // The due times stay on the original 500 ms grid: 4000 - 3700 = 300, where counting anew from
  // the late update would give 500.
  EXPECT_EQ(timers.Ms_To_Tick(3700), 300);
  EXPECT_FALSE(timers.ack_timeout);
  timers.Stop_Timers();
  EXPECT_FALSE(timers.tim_syn.Enabled);
  EXPECT_EQ(timers.tim_syn.Interval, 0);
  // The flag is still set from the tick at 3700, so it is cleared to show that a stopped timer
  // does not set it again.
  timers.syn_timeout = false;
  timers.Update(100000);
  EXPECT_FALSE(timers.syn_timeout);
  // With no timer running there is no next tick, and the result is -1.
  EXPECT_EQ(timers.Ms_To_Tick(100000), -1);
}

}  // namespace
}  // namespace korvend
