// The window as the conversions and the transfer see it: how often the
// window's events really run, and which control each display call reaches.
#include "app/window_hosts.h"

#include <gtest/gtest.h>

#include "app/fake_window.h"
#include "app/scripted_dialogs.h"
#include "support/fake_clock.h"

namespace korvend::test {
namespace {

// Calls Due() `calls` times; returns how many were due.
int Due_Count(Event_Pacer& pacer, int calls) {
  int due = 0;
  for (int i = 0; i < calls; ++i) {
    if (pacer.Due()) {
      ++due;
      pacer.Ran();
    }
  }
  return due;
}

TEST(Event_Pacer, RunsTheEventsAtMostEveryIntervalAndReadsTheClockRarely) {
  Fake_Clock clock;
  Event_Pacer pacer(clock, 5);
  EXPECT_TRUE(pacer.Due()) << "the first call runs the events";
  pacer.Ran();

  // Fast calls, the clock standing still: nothing is due, and the clock is
  // read ever more rarely.
  clock.readings = 0;
  EXPECT_EQ(Due_Count(pacer, 100000), 0);
  EXPECT_EQ(pacer.Stride(), Event_Pacer::kMax_Stride);
  EXPECT_LT(clock.readings, 120);

  // Time passes: the events are due within one stride of calls.
  clock.now += 5;
  int calls = 0;
  while (!pacer.Due() && calls < Event_Pacer::kMax_Stride + 1) ++calls;
  EXPECT_LE(calls, Event_Pacer::kMax_Stride);
  pacer.Ran();

  // A new step starts over with a stride of one.
  pacer.Restart();
  EXPECT_EQ(pacer.Stride(), 1);
}

TEST(Event_Pacer, SlowCallsKeepAShortStride) {
  Fake_Clock clock;
  Event_Pacer pacer(clock, 5);
  clock.step = 2;  // every reading finds 2 ms gone: calls are slow
  const int due = Due_Count(pacer, 1000);
  EXPECT_LE(pacer.Stride(), 2);
  // Every reading sees at least 2 ms more: the events run at least every
  // third call, and at most every interval.
  EXPECT_GE(due, 250);
  EXPECT_LE(due, 500);
}

TEST(Window_Hosts, DisplayCallsReachTheirControls) {
  Fake_Clock clock;
  Fake_Window window;
  Scripted_Dialogs dialogs;
  Event_Pacer pacer(clock);
  Window_Conv_Host conv(window, dialogs, pacer);
  Window_Link_Host link(window, dialogs, pacer);

  conv.Set_Progress_Caption("変換ﾌｪｰｽﾞ1");
  conv.Set_Progress_Visible(true);
  conv.Set_Progress_Percent(42);
  EXPECT_EQ(window.captions[Control::p_text], "変換ﾌｪｰｽﾞ1");
  EXPECT_TRUE(window.Visible(Control::p_text));
  EXPECT_EQ(window.percents[Control::p_guage_text], 42);
  conv.Set_Progress_Visible(false);
  EXPECT_FALSE(window.Visible(Control::p_text));

  link.Set_Gauge(57);
  link.Set_Size_Text("4096");
  link.Set_Sent_Text("512");
  link.Set_Lamp(Lamp::s_receive, true);
  link.Show_Label(Link_Label::lbl_status, true);
  link.Show_Label(Link_Label::lbl_ir, true);
  EXPECT_EQ(window.percents[Control::p_guage], 57);
  EXPECT_EQ(window.captions[Control::lbl_size], "4096");
  EXPECT_EQ(window.captions[Control::lbl_send], "512");
  EXPECT_TRUE(window.lamps[Control::s_receive]);
  EXPECT_FALSE(window.lamps[Control::s_send]);
  EXPECT_TRUE(window.Visible(Control::lbl_status));
  EXPECT_TRUE(window.Visible(Control::lbl_ir));
  link.Set_Lamp(Lamp::s_send, true);
  link.Show_Label(Link_Label::lbl_ir, false);
  EXPECT_TRUE(window.lamps[Control::s_send]);
  EXPECT_FALSE(window.Visible(Control::lbl_ir));

  conv.Show_Message("■a");
  link.Show_Message("■b");
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"■a", "■b"}));
}

TEST(Window_Hosts, IdleWaitsInTheWindowAndCountsAsEventsRun) {
  Fake_Clock clock;
  Fake_Window window;
  Scripted_Dialogs dialogs;
  Event_Pacer pacer(clock);
  Window_Link_Host link(window, dialogs, pacer);
  std::vector<int> waits;
  window.on_idle = [&](int ms) { waits.push_back(ms); };
  link.Idle(20);
  EXPECT_EQ(waits, std::vector<int>{20});
  // The events have just run: a Process_Events right after does not run them.
  const int before = window.processed;
  link.Process_Events();
  EXPECT_EQ(window.processed, before);
  clock.now += 5;
  for (int i = 0; i <= Event_Pacer::kMax_Stride; ++i) link.Process_Events();
  EXPECT_EQ(window.processed, before + 1);
}

// The send screen's line of time, on a simulated clock: the preview's
// estimate until the transfer's own progress gives a rate, the rate from
// the first block on (the wait for the Zaurus is not the line's speed), the
// place given to the IR commander's note, and nothing once the transfer is
// over.
TEST(Window_Hosts, TheLineOfTimeFollowsTheTransfersOwnProgress) {
  Fake_Clock clock;
  Fake_Window window;
  Scripted_Dialogs dialogs;
  Event_Pacer pacer(clock);
  Window_Link_Host link(window, dialogs, pacer);
  const auto shown = [&] { return window.captions[Control::lbl_time]; };
  struct Step {
    const char* what;
    std::int64_t after_ms;  // the clock moves on by this much first
    std::int64_t sent;      // -1: no progress, the window's events run
    std::string line;
  };
  const std::vector<Step> steps = {
      {"the start: the estimate for all of it", 0, 0, "経過 0:00　残り 約 0:48（見積もり）"},
      {"waiting for the Zaurus: the time runs", 5000, -1, "経過 0:05　残り 約 0:48（見積もり）"},
      {"the first block: the estimate for the rest", 400, 512, "経過 0:05　残り 約 0:43（見積もり）"},
      {"the second: a rate of its own", 500, 1024, "経過 0:05　残り 0:04　1024 バイト/秒"},
      {"slower", 1500, 1536, "経過 0:07　残り 0:07　512 バイト/秒"},
      {"all of it", 3000, 4800, "経過 0:10　残り 0:00　857 バイト/秒"},
  };
  link.Start_Timing(48.0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    clock.now += s.after_ms;
    if (s.sent >= 0) {
      link.Note_Progress(s.sent, 4800);
    } else {
      link.Process_Events();
    }
    EXPECT_EQ(shown(), s.line);
  }
  // The IR commander's note takes the line's place while it shows.
  link.Show_Label(Link_Label::lbl_ir, true);
  EXPECT_FALSE(window.Visible(Control::lbl_time));
  link.Show_Label(Link_Label::lbl_ir, false);
  EXPECT_TRUE(window.Visible(Control::lbl_time));
  link.Stop_Timing();
  EXPECT_EQ(shown(), "");

  // Without an estimate (a speed outside the list): the time alone, until a
  // rate is known.
  link.Start_Timing(-1);
  link.Note_Progress(0, 4800);
  clock.now += 61000;
  link.Note_Progress(512, 4800);
  EXPECT_EQ(shown(), "経過 1:01");
  clock.now += 1000;
  link.Note_Progress(1024, 4800);
  EXPECT_EQ(shown(), "経過 1:02　残り 0:08　512 バイト/秒");
}

}  // namespace
}  // namespace korvend::test
