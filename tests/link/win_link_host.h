// A Link_Host for tests with the Windows port: records the display; waits
// sleep a millisecond at most.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "link/link_host.h"

namespace korvend::test {

// Milliseconds since construction (or since Start).
class Elapsed {
 public:
  explicit Elapsed(bool start = true) {
    if (start) Start();
  }
  void Start() { start_ = GetTickCount64(); }
  void Stop() { start_ = 0; }
  bool Started() const { return start_ != 0; }
  long long Ms() const { return static_cast<long long>(GetTickCount64() - start_); }

 private:
  ULONGLONG start_ = 0;
};

class Win_Link_Host final : public Link_Host {
 public:
  std::vector<std::string> messages;
  std::vector<int> gauges;
  std::vector<std::string> sent_texts;
  std::vector<std::string> labels;
  long lamp_changes = 0;
  std::function<void()> on_events;

  void Process_Events() override {
    if (on_events) on_events();
  }
  void Idle(int max_ms) override {
    Sleep(static_cast<DWORD>(std::clamp(max_ms, 0, 1)));
    if (on_events) on_events();
  }
  void Show_Message(const std::string& text) override { messages.push_back(text); }
  void Set_Gauge(int percent) override { gauges.push_back(percent); }
  void Set_Size_Text(const std::string&) override {}
  void Set_Sent_Text(const std::string& digits) override { sent_texts.push_back(digits); }
  void Set_Lamp(Lamp, bool) override { ++lamp_changes; }
  void Show_Label(Link_Label label, bool visible) override {
    labels.push_back(std::string(label == Link_Label::lbl_status ? "lbl_status" : "lbl_ir") +
                     (visible ? " shown" : " hidden"));
  }
};

}  // namespace korvend::test
