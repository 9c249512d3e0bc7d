// Test doubles for the conversions: a host that records what the conversion
// shows and how often it yields, a host that does nothing, and the local
// time the conversions run at.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "convert/conv_host.h"
#include "support/fake_clock.h"

namespace korvend::test {

class Recording_Host : public Conv_Host {
 public:
  void Process_Events() override {
    ++yields;
    if (on_yield) on_yield();
  }
  void Show_Message(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message");
  }
  void Set_Progress_Caption(const std::string& text) override {
    caption = text;
    events.push_back("caption:" + text);
  }
  void Set_Progress_Visible(bool shown) override {
    visible = shown;
    events.push_back(shown ? "show" : "hide");
  }
  void Set_Progress_Percent(int value) override {
    if (value < 0 || value > 100) bad_percents.push_back(value);
    percent = value;
    events.push_back("percent:" + std::to_string(value));
  }

  // The percentages shown under each caption, in order, one list per step.
  std::vector<std::pair<std::string, std::vector<int>>> Steps() const {
    std::vector<std::pair<std::string, std::vector<int>>> steps;
    for (const auto& e : events) {
      if (e.rfind("caption:", 0) == 0)
        steps.push_back({e.substr(8), {}});
      else if (e.rfind("percent:", 0) == 0 && !steps.empty())
        steps.back().second.push_back(std::stoi(e.substr(8)));
    }
    return steps;
  }

  std::vector<std::string> events;
  std::vector<std::string> messages;
  std::vector<int> bad_percents;
  long long yields = 0;
  std::string caption;
  bool visible = false;
  int percent = -1;
  std::function<void()> on_yield;
};

// A host that does nothing, for large runs.
class Null_Host final : public Conv_Host {
 public:
  void Process_Events() override {}
  void Show_Message(const std::string& text) override { last_message = text; }
  void Set_Progress_Caption(const std::string&) override {}
  void Set_Progress_Visible(bool) override {}
  void Set_Progress_Percent(int) override {}
  std::string last_message;
};

// The local time of every conversion under test.
inline constexpr Local_Time kConv_Time = {1996, 7, 21, 9, 5};

}  // namespace korvend::test
