// The lines the send adds below its boxes and on its screens: what the
// Zaurus has after a stop, the first screen's line after a success, and the
// send screen's line of time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages.h"

namespace korvend {
namespace {

TEST(Send_Messages, TheAddedLines) {
  struct Case {
    const char* what;
    std::string text, expected;
  };
  const Local_Time at{2027, 1, 3, 9, 5};
  const std::vector<Case> cases = {
      {"stopped part-way", Not_Sent_Message(1024, 48462),
       "■データを最後まで送信できませんでした\nザウルスが受け取ったのは 48462 バイト中 1024 バイトです。"
       "送信開始でファイル全体をもう一度送ります"},
      {"stopped before the first block", Not_Sent_Message(0, 89),
       "■データを最後まで送信できませんでした\nザウルスが受け取ったのは 89 バイト中 0 バイトです。"
       "送信開始でファイル全体をもう一度送ります"},
      {"sent, the file's name alone", Sent_Line_Text(at, "/home/tanaka/data/DATA.CSV", 48462),
       "09:05 DATA.CSV を送りました（48462 バイト）"},
      {"sent, a name without a folder", Sent_Line_Text({2027, 1, 3, 23, 59}, "売上.csv", 0),
       "23:59 売上.csv を送りました（0 バイト）"},
      {"time: the estimate", Send_Time_Text(5, 80, true, 0), "経過 0:05　残り 約 1:20（見積もり）"},
      {"time: the rate", Send_Time_Text(42, 31, false, 1176), "経過 0:42　残り 0:31　1176 バイト/秒"},
      {"time: nothing known yet", Send_Time_Text(3, -1, false, 0), "経過 0:03"},
      {"time: an hour", Send_Time_Text(3725, 36000, false, 12), "経過 1:02:05　残り 10:00:00　12 バイト/秒"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(Send_Messages, Durations) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0:00"}, {9, "0:09"}, {59, "0:59"}, {60, "1:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {-4, "0:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(Duration_Text(seconds), text) << seconds;
}

}  // namespace
}  // namespace korvend
