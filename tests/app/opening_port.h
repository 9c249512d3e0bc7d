// Test double of the serial port for the port check: it only opens (or fails
// as the test says) and closes, and records what the program set before each
// open. Transfers are tested against Fake_Port (link/fake_link.h).
#pragma once

#include <string>
#include <vector>

#include "link/comm.h"

namespace korvend::test {

class Opening_Port final : public Comm_Port {
 public:
  struct Open_Record {
    int port;
    std::string line_format;
  };

  bool Open(Port_Failure* why, std::string* detail) override {
    opens.push_back({CommPort, Line_Format});
    if (failure != Port_Failure::None) {
      if (why) *why = failure;
      if (detail) *detail = "refused by the test";
      return false;
    }
    open_ = true;
    return true;
  }
  void Close() override {
    if (open_) ++closes;
    open_ = false;
  }
  void Discard_Output() override {}
  bool Is_Open() const override { return open_; }
  std::string Input() override { return {}; }
  bool Output(std::string_view) override { return open_; }
  int InBufferCount() override { return 0; }
  int OutBufferCount() override { return 0; }

  Port_Failure failure = Port_Failure::None;
  std::vector<Open_Record> opens;
  int closes = 0;

 private:
  bool open_ = false;
};

}  // namespace korvend::test
