// A Link_Host for tests with the real port: lets Qt run, records the display.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <string>
#include <vector>

#include "link/link_host.h"
#include "link/qt_comm_port.h"

namespace korvend::test {

class Qt_Link_Host final : public Link_Host {
 public:
  std::vector<std::string> messages;
  std::vector<int> gauges;
  std::vector<std::string> sent_texts;
  std::vector<std::string> labels;
  long lamp_changes = 0;
  std::function<void()> on_events;

  // Like the window: pending events are really handled every 2 ms at most.
  void Process_Events() override {
    if (!since_.isValid() || since_.elapsed() >= 2) {
      QCoreApplication::processEvents();
      since_.start();
    }
    if (on_events) on_events();
  }
  void Idle(int max_ms) override {
    Qt_Idle(max_ms);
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

 private:
  QElapsedTimer since_;
};

}  // namespace korvend::test
