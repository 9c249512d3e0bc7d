// What the test Link_Hosts for the real ports share: they record the display
// and run `on_events` at every event point. Each system's host
// (qt_link_host.h, win_link_host.h) adds how it lets the system run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/link_host.h"

namespace korvend::test {

class Port_Link_Host : public Link_Host {
 public:
  std::vector<std::string> messages;
  std::vector<int> gauges;
  std::vector<std::string> sent_texts;
  std::vector<std::string> labels;
  long lamp_changes = 0;
  std::function<void()> on_events;

  void Show_Message(const std::string& text) override { messages.push_back(text); }
  void Set_Gauge(int percent) override { gauges.push_back(percent); }
  void Set_Size_Text(const std::string&) override {}
  void Set_Sent_Text(const std::string& digits) override { sent_texts.push_back(digits); }
  void Set_Lamp(Lamp, bool) override { ++lamp_changes; }
  void Show_Label(Link_Label label, bool visible) override {
    labels.push_back(std::string(label == Link_Label::lbl_status ? "lbl_status" : "lbl_ir") +
                     (visible ? " shown" : " hidden"));
  }

 protected:
  // For Process_Events and Idle, once the system has had its turn.
  void Run_On_Events() {
    if (on_events) on_events();
  }
};

}  // namespace korvend::test
