// Send_File in simulated time: the block transfer with its block structure,
// progress and pauses, the IR commander, the text stream with its writes,
// thresholds and cancel messages, and the run-time failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "link/fake_link.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "link/setup.h"
#include "support/file_bytes.h"
#include "support/pattern.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

using test::Fake_Zaurus;
using test::Pattern;
using test::Read_File_Bytes;
using test::Reply;
using test::Send_File_By;
using test::Temp_Dir;
using Answer = Fake_Zaurus::Answer;

const std::string kEnd_Bytes = "\x1A\x0D\x0A";

class Send_File_Test : public ::testing::Test, protected test::Link_Rig {
 protected:
  Send_File_Test() {
    plan.port.number = 3;
    plan.line_bps = 9600;
  }

  // Writes the work file and points the transfer at it.
  void Work_File(std::string_view bytes) { ctx.plan.work_file = dir.Write("KORVEND.DOW", bytes); }

  // The payload lengths and block numbers of the frames, in order.
  std::vector<std::pair<int, int>> Block_Structure() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& f : zaurus.frames) {
      const int number = static_cast<unsigned char>(f[0]) | static_cast<unsigned char>(f[1]) << 8;
      const int length = static_cast<unsigned char>(f[5]) << 8 | static_cast<unsigned char>(f[6]);
      out.emplace_back(number == 0xFFFF ? -1 : number, length);
    }
    return out;
  }

  Temp_Dir dir;
};

TEST_F(Send_File_Test, OpticalBlockStructureBySize) {
  struct Case {
    std::size_t size;
    std::vector<std::pair<int, int>> blocks;  // number, payload length
  };
  const std::vector<Case> cases = {
      {0, {{-1, 3}}},
      {1, {{-1, 4}}},
      {508, {{-1, 511}}},
      {509, {{1, 512}, {-1, 0}}},
      {512, {{1, 512}, {-1, 3}}},
      {597, {{1, 512}, {-1, 88}}},
      {1021, {{1, 512}, {2, 512}, {-1, 0}}},
  };
  for (const auto& c : cases) {
    Temp_Dir d;
    const std::string content = Pattern(c.size);
    test::Link_Rig r{plan, d.Write("KORVEND.DOW", content)};

    EXPECT_TRUE(Send_File_By(r.ctx, Send_Method::Optical)) << c.size;
    std::vector<std::pair<int, int>> blocks;
    for (const auto& f : r.zaurus.frames) {
      const int number = static_cast<unsigned char>(f[0]) | static_cast<unsigned char>(f[1]) << 8;
      blocks.emplace_back(number == 0xFFFF ? -1 : number,
                          static_cast<unsigned char>(f[5]) << 8 | static_cast<unsigned char>(f[6]));
    }
    EXPECT_EQ(blocks, c.blocks) << c.size;
    EXPECT_EQ(r.zaurus.received, content + kEnd_Bytes) << c.size;
    EXPECT_EQ(Read_File_Bytes(r.ctx.plan.work_file), content) << "the work file is never written";
    EXPECT_EQ(r.host.gauges.back(), 100) << c.size;
    EXPECT_EQ(r.host.sent_texts.back(), std::to_string(c.size));
    EXPECT_TRUE(r.host.messages.empty());
  }
}

TEST_F(Send_File_Test, Optical597BytesFrameByFrame) {
  const std::string content = Pattern(597);
  Work_File(content);
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Optical));
  ASSERT_EQ(zaurus.frames.size(), 2u);
  EXPECT_EQ(zaurus.frames[0], Block_Frame(Block_Data(content.substr(0, 512)), 1));
  EXPECT_EQ(zaurus.frames[1], Block_Frame(Block_Data(content.substr(512) + kEnd_Bytes), -1));
  EXPECT_EQ(zaurus.frames[1].substr(0, 7), std::string("\xFF\xFF\x01\x40\xFE\x00\x58", 7));
}

TEST_F(Send_File_Test, StaleSynBeforeEachAckCostsNoRetry) {
  const std::string content = Pattern(2600);
  Work_File(content);
  zaurus.on_frame = [&](int, int, std::string_view) {
    port.Deliver(Reply(kSYN), 5);
    return Answer{Reply(kACK), 6};
  };
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_EQ(Block_Structure(),
            (std::vector<std::pair<int, int>>{{1, 512}, {2, 512}, {3, 512}, {4, 512}, {5, 512}, {-1, 43}}));
  for (const auto& [block, attempts] : zaurus.attempts) EXPECT_EQ(attempts, 1) << "block " << block;
  EXPECT_EQ(zaurus.received, content + kEnd_Bytes);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Send_File_Test, WorkFileStaysAsItIsAndEveryTryHasOneEndMark) {
  const std::string content = Pattern(700);
  Work_File(content);
  std::int64_t largest = 0;
  host.on_events = [&] { largest = std::max(largest, File_Size(ctx.plan.work_file)); };
  // The first try fails on the final block; the second sends everything.
  zaurus.on_frame = [](int block, int, std::string_view) {
    return block == 2 ? Answer{Reply(kNAK)} : Answer{Reply(kACK)};
  };
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_EQ(Read_File_Bytes(ctx.plan.work_file), content);
  zaurus.on_frame = nullptr;
  zaurus.received.clear();
  zaurus.frames.clear();
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_EQ(zaurus.received, content + kEnd_Bytes);
  ASSERT_EQ(zaurus.frames.size(), 2u);
  EXPECT_EQ(zaurus.frames[1], Block_Frame(Block_Data(content.substr(512) + kEnd_Bytes), -1));
  EXPECT_EQ(Read_File_Bytes(ctx.plan.work_file), content);
  EXPECT_EQ(largest, 700) << "nothing is written to the work file during a transfer";
}

TEST_F(Send_File_Test, OpticalPortProgressAndLabels) {
  Work_File(Pattern(1021));
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Optical));

  ASSERT_EQ(port.openings.size(), 1u);
  EXPECT_EQ(port.openings[0].port, 3);
  EXPECT_EQ(port.openings[0].line_format, "9600,o,8,1");
  EXPECT_EQ(port.openings[0].handshaking, 0);
  EXPECT_EQ(port.InputLen, 1);
  EXPECT_FALSE(port.Is_Open());

  EXPECT_EQ(host.size_texts, std::vector<std::string>{"1021"});
  EXPECT_EQ(host.sent_texts, (std::vector<std::string>{"", "512", "1021", "1021"}));
  EXPECT_EQ(host.gauges, (std::vector<int>{0, 50, 100, 100}));
  // lbl_status from the opening of the port until the first SYN.
  const auto labels = host.Display_Of("lbl_");
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0], "lbl_status shown");
  EXPECT_EQ(labels[1], "lbl_status hidden");
  EXPECT_EQ(labels.back(), "lbl_status hidden");

  // The 2-second pause after the last ACK, before the port closes.
  ASSERT_EQ(port.close_times.size(), 1u);
  EXPECT_GE(port.close_times[0] - port.writes.back().at, kPause_Ms);
  EXPECT_LT(port.close_times[0] - port.writes.back().at, kPause_Ms + 100);
}

TEST_F(Send_File_Test, ShortFileAllows721RequestsForItsOnlyBlock) {
  Work_File(Pattern(100));
  zaurus.on_request = [](int, int) { return Answer{}; };
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_EQ(zaurus.requests[1], kFirst_Block_Connect_Limit + 1);
  EXPECT_EQ(host.messages,
            std::vector<std::string>{
                "■ザウルスの受信準備ができていません\nデバッグ情報：コネクションフェーズで応答無し"});
  EXPECT_FALSE(port.Is_Open());
  EXPECT_EQ(host.display.back(), "lbl_status hidden");
}

TEST_F(Send_File_Test, NoSynForBlockTwoGivesUpAfter21Requests) {
  Work_File(Pattern(2000));
  zaurus.on_request = [](int block, int) { return block == 2 ? Answer{} : Answer{Reply(kSYN)}; };
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_EQ(zaurus.requests[2], kConnect_Limit + 1);
  EXPECT_EQ(host.messages, std::vector<std::string>{
                               "■通信異常が発生しました\nデバッグ情報：データブロック 2で SYN が返らない"});
  EXPECT_EQ(host.sent_texts.back(), "512");
}

TEST_F(Send_File_Test, CancelDuringTheBlockProtocolIsSilent) {
  Work_File(Pattern(3000));
  zaurus.on_request = [](int block, int) { return block == 3 ? Answer{} : Answer{Reply(kSYN)}; };
  host.on_events = [&] {
    if (zaurus.requests[3] > 0) abort_requested = true;
  };
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(zaurus.requests[3], 1);
  EXPECT_EQ(zaurus.frames.size(), 2u);
  EXPECT_FALSE(port.Is_Open());
}

TEST_F(Send_File_Test, CanFromTheZaurusShowsOnlyMessageD) {
  Work_File(Pattern(2000));
  zaurus.on_frame = [](int block, int, std::string_view) {
    return block == 2 ? Answer{Reply(kCAN)} : Answer{Reply(kACK)};
  };
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_EQ(host.messages, std::vector<std::string>{"ザウルス側で受信を中断しました"});
  EXPECT_FALSE(port.Is_Open());
}

TEST_F(Send_File_Test, BlockNumbersEndAt65534) {
  // 65534 full blocks and a final block fit; one byte more would need block
  // 65535, whose number would go out as FF FF like the final block's. Such a
  // file is refused before the port opens (the IR commander's included),
  // with the largest size that fits. (Sparse work files: no 32 MB on disk.)
  EXPECT_EQ(kLargest_Optical_File, 33553916);
  struct Case {
    std::int64_t size;
    bool sent;
  };
  for (const Case c : {Case{65534LL * 512 + 508, true}, Case{65534LL * 512 + 509, false},
                       Case{40000000, false}}) {
    Temp_Dir d;
    const std::string path = d.File("KORVEND.DOW");
    std::filesystem::resize_file(d.Write("KORVEND.DOW", ""), static_cast<std::uintmax_t>(c.size));
    test::Link_Rig r{plan, path};
    r.plan.ir_start = true;
    r.port.record_writes = false;
    r.zaurus.keep = false;
    EXPECT_EQ(Send_File_By(r.ctx, Send_Method::Optical), c.sent) << c.size;
    if (c.sent) {
      EXPECT_EQ(r.zaurus.block, 65536) << c.size;
      EXPECT_EQ(r.zaurus.last_number, 0xFFFF) << c.size;
      EXPECT_TRUE(r.host.messages.empty());
      continue;
    }
    EXPECT_TRUE(r.port.openings.empty()) << c.size;
    EXPECT_EQ(r.port.output_calls, 0) << c.size;
    ASSERT_EQ(r.host.messages, std::vector<std::string>{Too_Large_Message(c.size)}) << c.size;
    EXPECT_NE(r.host.messages[0].find(" 33553916 "), std::string::npos) << "the largest size that can go";
    EXPECT_NE(r.host.messages[0].find(" " + std::to_string(c.size) + " "), std::string::npos) << "its own size";
    EXPECT_EQ(r.host.gauges.back(), 0);

    // The text stream numbers nothing: the same file goes out on the cable
    // (here until the first write, which the port refuses).
    r.host.messages.clear();
    r.port.fail_output_from = 0;
    EXPECT_FALSE(Send_File_By(r.ctx, Send_Method::Cable));
    EXPECT_EQ(r.port.openings.size(), 1u);
    EXPECT_TRUE(r.host.messages.empty());
  }
}

TEST_F(Send_File_Test, IrCommanderBeforeTheOpticalTransfer) {
  plan.ir_start = true;
  Work_File("abc");
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Optical));

  ASSERT_EQ(port.openings.size(), 2u);
  EXPECT_EQ(port.openings[0].line_format, "9600,n,8,1");
  EXPECT_EQ(port.openings[0].handshaking, 0);
  EXPECT_EQ(port.openings[0].port, 3);
  EXPECT_EQ(port.openings[1].line_format, "9600,o,8,1");
  ASSERT_GE(port.writes.size(), 2u);
  EXPECT_EQ(port.writes[0].bytes, "@");
  EXPECT_EQ(port.writes[1].bytes, "\x01\x61\x21");
  EXPECT_GE(port.writes[1].at - port.writes[0].at, kPause_Ms);
  EXPECT_LT(port.writes[1].at - port.writes[0].at, kPause_Ms + 100);
  EXPECT_EQ(port.close_times.size(), 2u);
  EXPECT_LE(port.close_times[0], port.writes[2].at) << "closed before the transfer opens it again";
  const auto labels = host.Display_Of("lbl_");
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0], "lbl_ir shown");
  EXPECT_EQ(labels[1], "lbl_ir hidden");
  EXPECT_EQ(labels[2], "lbl_status shown");
  EXPECT_EQ(zaurus.received, "abc" + kEnd_Bytes);
}

// A cancel during the IR commander's 2-second pause ends the transfer at
// once: nothing more is written (neither the commander's second command nor
// a connection request), no message of the link's own, the port is closed.
TEST_F(Send_File_Test, CancelDuringTheIrCommanderPause) {
  plan.ir_start = true;
  Work_File("abc");
  std::int64_t cancelled_at = -1;
  host.on_events = [&] {
    if (port.writes.size() == 1 && clock.now - port.writes[0].at >= 300 && cancelled_at < 0) {
      abort_requested = true;
      cancelled_at = clock.now;
    }
  };
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  ASSERT_GE(cancelled_at, 0);
  EXPECT_LT(clock.now - cancelled_at, 500) << "the transfer ends within half a second";
  ASSERT_EQ(port.writes.size(), 1u);
  EXPECT_EQ(port.writes[0].bytes, "@");
  EXPECT_EQ(port.openings.size(), 1u) << "the optical transfer does not open the port";
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(port.Is_Open());
  ASSERT_EQ(port.queue_at_close.size(), 1u);
  EXPECT_EQ(port.queue_at_close[0], 0);
  EXPECT_EQ(host.Display_Of("lbl_ir").back(), "lbl_ir hidden");
}

TEST_F(Send_File_Test, RunTimeFailuresAreSilent) {
  // No work file: nothing opens.
  ctx.plan.work_file = dir.File("missing.DOW");
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Cable));
  EXPECT_TRUE(port.openings.empty());
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.display.back(), "lbl_status hidden");

  // A directory is no work file either.
  ctx.plan.work_file = dir.Path().string();
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));

  // The port refuses writes.
  Work_File(Pattern(700));
  port.fail_output_from = 0;
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Cable));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(port.Is_Open());
}

TEST_F(Send_File_Test, PortThatDoesNotOpen) {
  Work_File("abc");
  // The port message with its last line: what COM3 is here and why.
  const std::string message = Port_Unavailable_Message() + "\nCOM3 → /dev/ttyS0: refused by the test";
  for (const Send_Method method : {Send_Method::Optical, Send_Method::Cable}) {
    const int m = static_cast<int>(method);
    host.messages.clear();
    port.open_failure = Port_Failure::Unavailable;
    EXPECT_FALSE(Send_File_By(ctx, method));
    EXPECT_EQ(host.messages, std::vector<std::string>{message}) << m;
    host.messages.clear();
    port.open_failure = Port_Failure::Other;
    EXPECT_FALSE(Send_File_By(ctx, method));
    EXPECT_TRUE(host.messages.empty()) << m;
  }
  plan.ir_start = true;
  port.open_failure = Port_Failure::Unavailable;
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Optical));
  EXPECT_EQ(host.messages, std::vector<std::string>{message});
}

// A line that goes away in any wait of a transfer ends the transfer at
// once, as a failed write does, with one message: the cable's hold while 200
// bytes are queued, the pause before its end mark, its end mark lost once
// written (the queue then reads 0), the SYN and ACK waits, the IR
// commander's pause. After the last block's ACK everything has arrived: the
// pause that follows ends at once and the transfer counts as done.
TEST_F(Send_File_Test, LineGoneInAnyWaitEndsTheTransferAtOnce) {
  enum class Where { Cable_Hold, Cable_End_Pause, Cable_End_Mark, Syn_Wait, Ack_Wait, Ir_Pause, Last_Pause };
  struct Case {
    const char* what;
    Where where;
    bool sent;
  };
  const Case cases[] = {
      {"cable, output held by XOFF", Where::Cable_Hold, false},
      {"cable, pause before the end mark", Where::Cable_End_Pause, false},
      {"cable, end mark written, then lost", Where::Cable_End_Mark, false},
      {"optical, SYN wait", Where::Syn_Wait, false},
      {"optical, ACK wait", Where::Ack_Wait, false},
      {"IR commander's pause", Where::Ir_Pause, false},
      {"optical, pause after the last ACK", Where::Last_Pause, true},
  };
  std::string content;
  for (int i = 0; i < 18; ++i) content += std::string(48, static_cast<char>('a' + i)) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Link_Rig r(plan);
    r.ctx.plan.work_file = dir.Write("KORVEND.DOW", content);
    r.plan.ir_start = c.where == Where::Ir_Pause;
    const bool cable =
        c.where == Where::Cable_Hold || c.where == Where::Cable_End_Pause || c.where == Where::Cable_End_Mark;
    if (c.where == Where::Cable_Hold) r.port.stalled = true;
    if (c.where == Where::Syn_Wait) r.zaurus.on_request = [](int, int) { return Answer{}; };
    if (c.where == Where::Ack_Wait) r.zaurus.on_frame = [](int, int, std::string_view) { return Answer{}; };
    const auto due = [&] {
      const std::string written = r.port.Written();
      switch (c.where) {
        case Where::Cable_Hold:
          return r.port.OutBufferCount() >= kStream_Hold_Bytes;
        case Where::Cable_End_Pause:
          return written.size() >= content.size();
        case Where::Cable_End_Mark:
          return written.size() > 2 && written.substr(written.size() - 2) == std::string("\x1A\x00", 2);
        case Where::Syn_Wait:
          return written == LINK_ENQ;
        case Where::Ack_Wait:
          return r.zaurus.frames.size() == 1;
        case Where::Ir_Pause:
          return written == "@";
        case Where::Last_Pause:
          return r.zaurus.received.size() == content.size() + kEnd_Bytes.size();
      }
      return false;
    };
    r.host.on_events = [&] {
      if (r.port.gone_at >= 0) {
        // Bounded: a transfer that does not notice is cancelled.
        if (r.clock.now - r.port.gone_at > 60000) r.abort_requested = true;
        return;
      }
      if (r.port.Is_Open() && due()) r.port.gone_at = r.clock.now;
    };
    EXPECT_EQ(Send_File_By(r.ctx, cable ? Send_Method::Cable : Send_Method::Optical), c.sent);
    ASSERT_GE(r.port.gone_at, 0) << "the line never went away";
    EXPECT_LE(r.clock.now - r.port.gone_at, 25) << "the transfer went on on a gone line";
    EXPECT_FALSE(r.abort_requested);
    if (c.sent) {
      EXPECT_TRUE(r.host.messages.empty());
    } else {
      EXPECT_EQ(r.host.messages, std::vector<std::string>{"■通信アダプタまたはケーブルが外れました"});
    }
    EXPECT_FALSE(r.port.Is_Open());
  }
}

// ---- text stream ----

class Stream_Test : public Send_File_Test {
 protected:
  // What reached the line, without the end mark; checks the end mark.
  std::string Stream_Without_End() const {
    const std::string all = port.Written();
    EXPECT_GE(all.size(), 2u);
    EXPECT_EQ(all.substr(all.size() - 2), std::string("\x1A\x00", 2));
    return all.substr(0, all.size() - 2);
  }
};

TEST_F(Stream_Test, LinesGoOutOneCharacterPerWrite) {
  plan.line_bps = 19200;
  // "あい" is two double-byte characters; the second line holds a lone LF
  // and ends in a lead byte; the last line has no line end.
  const std::string content =
      "\x82\xA0\x82\xA2"
      "ab\r\nc\nd\x82\r\n\r\nlast";
  Work_File(content);
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Cable));

  ASSERT_EQ(port.openings.size(), 1u);
  EXPECT_EQ(port.openings[0].port, 3);
  EXPECT_EQ(port.openings[0].line_format, "19200,n,8,1");
  EXPECT_EQ(port.openings[0].handshaking, 1);

  std::vector<std::string> writes;
  for (const auto& w : port.writes) writes.push_back(w.bytes);
  // clang-format off
  const std::vector<std::string> expected = {
      "\x82\xA0", "\x82\xA2", "a", "b", "\r", "\n",  // line 1
      "c", "\n", "d", "\x82", "\r", "\n",            // line 2
      "\r", "\n",                                    // empty line
      "l", "a", "s", "t", "\r", "\n",                // no line end in the file
      std::string("\x1A\x00", 2)};
  // clang-format on
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(Stream_Without_End(), content + "\r\n");
  EXPECT_EQ(host.messages, std::vector<std::string>{});
  EXPECT_FALSE(port.Is_Open());
}

// Only CR LF ends a line of the stream; a CR or an LF on its own is a byte of
// the line, also where CR LF falls on the edge of the reader's buffer. The
// byte counter after each line shows where the lines ended.
TEST_F(Stream_Test, OnlyCrLfEndsALine) {
  const std::string edge(64 * 1024 - 1, 'e');  // CR at the buffer's end, LF after it
  const struct {
    const char* name;
    std::string file;
    std::string stream;                // what goes out before the end mark
    std::vector<std::string> counter;  // lbl_send after each line, then at the end
  } rows[] = {
      {"bare CR", "a\rb\r\n", "a\rb\r\n", {"5", "5"}},
      {"bare LF", "a\nb\r\n", "a\nb\r\n", {"5", "5"}},
      {"CR before CR LF", "a\r\r\nb", "a\r\r\nb\r\n", {"4", "5", "5"}},
      {"CR LF", "a\r\nb\r\n", "a\r\nb\r\n", {"3", "6", "6"}},
      {"last line without line end", "a\r\nb", "a\r\nb\r\n", {"3", "4", "4"}},
      {"last line ends in CR", "a\r", "a\r\r\n", {"2", "2"}},
      {"last line ends in LF", "a\n", "a\n\r\n", {"2", "2"}},
      {"empty lines", "\r\n\r\na\r\n\r\n", "\r\n\r\na\r\n\r\n", {"2", "4", "7", "9", "9"}},
      {"CR LF across the buffer's edge", edge + "\r\nb", edge + "\r\nb\r\n", {"65537", "65538", "65538"}},
      {"CR across the buffer's edge", edge + "\rb\r\n", edge + "\rb\r\n", {"65539", "65539"}},
  };
  for (const auto& row : rows) {
    port.writes.clear();
    host.sent_texts.clear();
    Work_File(row.file);
    ASSERT_TRUE(Send_File_By(ctx, Send_Method::Cable)) << row.name;
    EXPECT_EQ(Stream_Without_End(), row.stream) << row.name;
    std::vector<std::string> counter = {""};
    counter.insert(counter.end(), row.counter.begin(), row.counter.end());
    EXPECT_EQ(host.sent_texts, counter) << row.name;
  }
}

TEST_F(Stream_Test, ProgressLampsAndTheEnd) {
  const std::string content = "12345678\r\nabcdefgh\r\n";  // 20 bytes, two lines
  Work_File(content);
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Cable));
  EXPECT_EQ(host.size_texts, std::vector<std::string>{"20"});
  EXPECT_EQ(host.sent_texts, (std::vector<std::string>{"", "10", "20", "20"}));
  EXPECT_EQ(host.gauges, (std::vector<int>{0, 50, 100, 100}));
  EXPECT_EQ(host.Display_Of("s_send"),
            (std::vector<std::string>{"s_send on", "s_send on", "s_send off", "s_send on", "s_send off"}));
  // The end mark follows the last line after the 2-second pause.
  ASSERT_GE(port.writes.size(), 2u);
  const auto& end = port.writes.back();
  EXPECT_EQ(end.bytes, std::string("\x1A\x00", 2));
  EXPECT_GE(end.at - port.writes[port.writes.size() - 2].at, kPause_Ms);
  EXPECT_LT(end.at - port.writes[port.writes.size() - 2].at, kPause_Ms + 100);
}

TEST_F(Stream_Test, EmptyWorkFileSendsOnlyTheEndMark) {
  Work_File("");
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Cable));
  EXPECT_EQ(port.Written(), std::string("\x1A\x00", 2));
  EXPECT_EQ(host.gauges.back(), 100);
}

TEST_F(Stream_Test, WritingWaitsWhile200BytesAreQueued) {
  port.drain_per_ms = 0.5;  // a slow line: 500 bytes a second
  std::string content;
  for (int i = 0; i < 20; ++i) content += std::string(60, static_cast<char>('a' + i)) + "\r\n";
  Work_File(content);
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Cable));
  EXPECT_EQ(Stream_Without_End(), content);
  EXPECT_GE(port.max_queue_before_write, kStream_Hold_Bytes - 10);
  EXPECT_LT(port.max_queue_before_write, kStream_Hold_Bytes);
  // The end: the queue is looked at every 2 seconds until fewer than 100 wait.
  ASSERT_EQ(port.queue_at_close.size(), 1u);
  EXPECT_LT(port.queue_at_close[0], kStream_Drain_Bytes);
}

TEST_F(Stream_Test, EndWaitsInTwoSecondStepsUntilFewerThan100Bytes) {
  port.drain_per_ms = 0.01;  // 10 bytes a second
  Work_File(std::string(150, 'x') + "\r\n");
  ASSERT_TRUE(Send_File_By(ctx, Send_Method::Cable));
  const std::int64_t end_mark_at = port.writes.back().at;
  // The first look after the end mark that finds fewer than 100 bytes.
  std::int64_t below_at = -1;
  for (const auto& look : port.looks) {
    if (look.at >= end_mark_at && look.queued < kStream_Drain_Bytes) {
      below_at = look.at;
      break;
    }
  }
  ASSERT_GE(below_at, 0);
  const std::int64_t waited = below_at - end_mark_at;
  // 152 bytes queued after the line, fewer by a pause's worth (at 10 a
  // second: 20 in 2 s) after the pause, 2 more with the end mark, falling by
  // a pause's worth at every look until fewer than kStream_Drain_Bytes wait:
  // 134, 114, then 94 after two looks (4 s).
  const int per_pause = kPause_Ms / 100;
  int left = 152 - per_pause + 2;
  std::int64_t looks_ms = 0;
  for (; left >= kStream_Drain_Bytes; left -= per_pause) looks_ms += kPause_Ms;
  EXPECT_GE(waited, looks_ms);
  EXPECT_LT(waited, looks_ms + 200);
  // Then the last bytes (94) leave, at 10 a second, before the port closes.
  EXPECT_GE(port.close_times[0] - below_at, left * 100);
  EXPECT_LT(port.close_times[0] - below_at, left * 100 + 200);
  EXPECT_EQ(port.queue_at_close[0], 0);
}

// A line held by XOFF at the end, with the end mark (and maybe the last
// line) still queued: the transfer waits for the queue to empty, letting the
// window run; a release lets everything out and the transfer succeeds, a
// hold that outlasts the allowance ends it as failed, with the queue thrown
// away and never reported as sent; the cancel button gets out at once.
TEST_F(Stream_Test, LineHeldAtTheEnd) {
  enum class Then { Release, Hold, Cancel };
  struct Case {
    const char* what;
    bool from_last_line;   // the hold begins at the last line, not at the end mark
    Then then;
    std::int64_t after_ms;  // after the end mark: release or cancel
    bool result;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"end mark held, released after 10 s", false, Then::Release, 10000, true, {}},
      {"last lines held, released after 20 s", true, Then::Release, 20000, true, {}},
      {"end mark held for good", false, Then::Hold, 0, false, {End_Held_Message()}},
      {"last lines held for good", true, Then::Hold, 0, false, {End_Held_Message()}},
      {"end mark held, cancelled after 5 s", false, Then::Cancel, 5000, false, {"■通信を中断しました"}},
  };
  const std::string last_line = std::string(60, 'z');
  const std::string content = "first line\r\n" + last_line + "\r\n";
  const std::string end_mark("\x1A\x00", 2);
  // One case per call, so that a failed ASSERT ends only its own case.
  const auto run = [&](const Case& c) {
    Temp_Dir d;
    test::Link_Rig r{plan, d.Write("KORVEND.DOW", content)};
    std::int64_t end_mark_at = -1;
    r.port.on_output = [&](std::string_view bytes) {
      if (bytes == end_mark) end_mark_at = r.clock.now;
      // The hold begins with the last line's first character (the lines before
      // it are still queued then), or with the end mark.
      if (c.from_last_line ? r.port.output_calls == 13 : bytes == end_mark) r.port.stalled = true;
    };
    std::int64_t acted_at = -1;
    r.host.on_events = [&] {
      if (end_mark_at < 0 || acted_at >= 0 || r.clock.now - end_mark_at < c.after_ms) return;
      if (c.then == Then::Release) {
        r.port.stalled = false;
        acted_at = r.clock.now;
      } else if (c.then == Then::Cancel) {
        r.abort_requested = true;
        acted_at = r.clock.now;
      }
    };
    EXPECT_EQ(Send_File_By(r.ctx, Send_Method::Cable), c.result) << c.what;
    EXPECT_EQ(r.host.messages, c.messages) << c.what;
    ASSERT_GE(end_mark_at, 0) << c.what;
    EXPECT_EQ(r.port.Written(), content + end_mark) << c.what;
    ASSERT_EQ(r.port.queue_at_close.size(), 1u) << c.what;
    // Nothing is ever dropped by a close that counts as success.
    EXPECT_EQ(r.port.queue_at_close[0], 0) << c.what;
    EXPECT_FALSE(r.port.Is_Open()) << c.what;
    switch (c.then) {
      case Then::Release:
        ASSERT_GE(acted_at, 0) << c.what;
        EXPECT_GE(r.port.close_times[0], acted_at) << c.what << ": closed only once the queue had left";
        EXPECT_LT(r.port.close_times[0] - acted_at, 500) << c.what;
        EXPECT_EQ(r.port.discards, 0) << c.what;
        break;
      case Then::Hold:
        // The allowance, plus at most the line time of what is queued.
        EXPECT_GE(r.host.message_times[0] - end_mark_at, kStream_End_Hold_Ms) << c.what;
        EXPECT_LT(r.host.message_times[0] - end_mark_at, kStream_End_Hold_Ms + 1000) << c.what;
        EXPECT_GE(r.port.discards, 1) << c.what;
        break;
      case Then::Cancel:
        ASSERT_EQ(r.host.message_times.size(), 1u) << c.what;
        EXPECT_LT(r.host.message_times[0] - acted_at, 500) << c.what;
        break;
    }
  };
  for (const auto& c : cases) run(c);
}

TEST_F(Stream_Test, CancelMessages) {
  struct Case {
    const char* what;
    bool stalled;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"cancel right after a write", false, "■送信を中断しました"},
      {"cancel while XOFF holds the output", true, "■通信を中断しました"},
  };
  for (const auto& c : cases) {
    Temp_Dir d;
    std::string content;
    for (int i = 0; i < 10; ++i) content += std::string(40, 'a') + "\r\n";
    test::Link_Rig r{plan, d.Write("KORVEND.DOW", content)};
    r.port.stalled = c.stalled;
    const std::int64_t start = r.clock.now;
    // Cancel on the third line, or after a second of stall.
    r.host.on_events = [&] {
      if (c.stalled ? r.clock.now - start >= 1000 : r.port.writes.size() >= 84) r.abort_requested = true;
    };
    EXPECT_FALSE(Send_File_By(r.ctx, Send_Method::Cable)) << c.what;
    EXPECT_EQ(r.host.messages, std::vector<std::string>{c.message}) << c.what;
    EXPECT_FALSE(r.port.Is_Open());
    EXPECT_EQ(r.port.writes.size(), c.stalled ? static_cast<std::size_t>(kStream_Hold_Bytes) : 85u) << c.what;
  }
}

TEST_F(Stream_Test, CancelGetsOutOfALineHeldForGoodAtTheEnd) {
  port.stalled = true;
  Work_File(std::string(150, 'x') + "\r\n");
  const std::int64_t start = clock.now;
  std::int64_t cancelled_at = -1;
  host.on_events = [&] {
    if (clock.now - start >= 61000 && !abort_requested) {  // amid a 2-second look
      abort_requested = true;
      cancelled_at = clock.now;
    }
  };
  EXPECT_FALSE(Send_File_By(ctx, Send_Method::Cable));
  EXPECT_EQ(host.messages, std::vector<std::string>{"■通信を中断しました"});
  ASSERT_EQ(host.message_times.size(), 1u);
  EXPECT_LT(host.message_times[0] - cancelled_at, 500) << "the 2-second looks notice the cancel at once";
  EXPECT_EQ(port.writes.back().bytes, std::string("\x1A\x00", 2));
  EXPECT_LT(clock.now - start, 65000);
}

// A cancel or a failure throws the queued output away: the first message
// follows within half a second at any speed, also on a line held by XOFF,
// where a draining close would wait for bytes that cannot leave.
TEST_F(Stream_Test, CancelAndFailureDropTheQueuedOutput) {
  struct Case {
    const char* what;
    long bps;
    bool stalled;
    bool fail_write;  // a write fails instead of a cancel
  };
  const std::vector<Case> cases = {
      {"held line at 300 bit/s", 300, true, false},     {"held line at 9600 bit/s", 9600, true, false},
      {"held line at 19200 bit/s", 19200, true, false}, {"moving line at 300 bit/s", 300, false, false},
      {"failed write at 300 bit/s", 300, false, true},
  };
  for (const auto& c : cases) {
    Temp_Dir d;
    Send_Plan s = plan;
    s.line_bps = c.bps;
    std::string content;
    for (int i = 0; i < 20; ++i) content += std::string(40, 'a') + "\r\n";
    test::Link_Rig r{s, d.Write("KORVEND.DOW", content)};
    r.port.drain_per_ms = c.bps / 10.0 / 1000.0;  // 10 bits a byte
    r.port.stalled = c.stalled;
    if (c.fail_write) r.port.fail_output_from = 150;
    std::int64_t cancelled_at = -1;
    r.host.on_events = [&] {
      const bool due = c.stalled ? r.port.OutBufferCount() >= 200 : r.port.writes.size() >= 150;
      if (!c.fail_write && due && cancelled_at < 0) {
        r.abort_requested = true;
        cancelled_at = r.clock.now;
      }
    };
    const std::int64_t start = r.clock.now;
    EXPECT_FALSE(Send_File_By(r.ctx, Send_Method::Cable)) << c.what;
    const std::int64_t from = c.fail_write ? r.port.writes.back().at : cancelled_at;
    ASSERT_GE(from, start) << c.what;
    if (!c.fail_write) {
      ASSERT_EQ(r.host.message_times.size(), 1u) << c.what;
      EXPECT_LT(r.host.message_times[0] - from, 500) << c.what;
    }
    EXPECT_LT(r.clock.now - from, 500) << c.what << ": the transfer ends at once";
    ASSERT_EQ(r.port.queue_at_close.size(), 1u);
    EXPECT_EQ(r.port.queue_at_close[0], 0) << c.what << ": nothing left to drain";
  }
}

// The 2-second pause between the last line and the end mark is a wait like
// the others: a cancel there ends the transfer within half a second, without
// the end mark, on a held line and on a moving one.
TEST_F(Stream_Test, CancelDuringThePauseBeforeTheEndMark) {
  for (const bool held : {true, false}) {
    const char* what = held ? "held line" : "moving line";
    Temp_Dir d;
    Send_Plan s = plan;
    s.line_bps = 300;
    const std::string content = std::string(150, 'x') + "\r\n";  // fewer than 200 bytes: no hold while writing
    test::Link_Rig r{s, d.Write("KORVEND.DOW", content)};
    r.port.drain_per_ms = 300 / 10.0 / 1000.0;
    r.port.stalled = held;
    std::int64_t cancelled_at = -1;
    r.host.on_events = [&] {
      // 300 ms after the last line's LF, inside the pause.
      const bool in_pause = r.port.writes.size() == content.size() && r.port.writes.back().bytes == "\n" &&
                            r.clock.now - r.port.writes.back().at >= 300;
      if (in_pause && cancelled_at < 0) {
        r.abort_requested = true;
        cancelled_at = r.clock.now;
      }
    };
    EXPECT_FALSE(Send_File_By(r.ctx, Send_Method::Cable)) << what;
    ASSERT_GE(cancelled_at, 0) << what;
    EXPECT_EQ(r.host.messages, std::vector<std::string>{"■通信を中断しました"}) << what;
    ASSERT_EQ(r.host.message_times.size(), 1u) << what;
    EXPECT_LT(r.host.message_times[0] - cancelled_at, 500) << what;
    EXPECT_EQ(r.port.writes.size(), content.size()) << what << ": no end mark after a cancel";
    ASSERT_EQ(r.port.queue_at_close.size(), 1u) << what;
    EXPECT_EQ(r.port.queue_at_close[0], 0) << what << ": nothing left to drain";
  }
}

TEST_F(Send_File_Test, CancelAndFailureOfTheBlockProtocolDropTheQueuedFrame) {
  // A whole frame at 9600 bit/s with parity needs more than half a second.
  for (const bool cancel : {true, false}) {
    Temp_Dir d;
    test::Link_Rig r{plan, d.Write("KORVEND.DOW", Pattern(2000))};
    r.port.drain_per_ms = 9600 / 11.0 / 1000.0;
    std::int64_t from = -1;
    r.zaurus.on_frame = [&](int block, int, std::string_view) {
      if (block == 2) {
        from = r.clock.now;
        if (cancel) r.abort_requested = true;
        return cancel ? Answer{} : Answer{Reply(kCAN), 0};
      }
      return Answer{Reply(kACK), 700};
    };
    EXPECT_FALSE(Send_File_By(r.ctx, Send_Method::Optical));
    ASSERT_GE(from, 0);
    EXPECT_LT(r.clock.now - from, 500) << (cancel ? "cancel" : "CAN");
    ASSERT_EQ(r.port.queue_at_close.size(), 1u);
    EXPECT_EQ(r.port.queue_at_close[0], 0);
  }
}

TEST(Gauge_Percent, NearestWholeNumber) {
  EXPECT_EQ(Gauge_Percent(0, 597), 0);
  EXPECT_EQ(Gauge_Percent(512, 597), 86);
  EXPECT_EQ(Gauge_Percent(1, 200), 1);  // 0.5 goes up
  EXPECT_EQ(Gauge_Percent(1, 300), 0);  // 0.33
  EXPECT_EQ(Gauge_Percent(2, 300), 1);  // 0.67
  EXPECT_EQ(Gauge_Percent(700, 597), 100);
  EXPECT_EQ(Gauge_Percent(3, 0), 100);  // an empty work file is all sent
}

}  // namespace
}  // namespace korvend
