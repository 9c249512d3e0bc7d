// A Link_Host for tests with the Windows port: records the display; waits
// as the window's do (Qt_Idle on Windows), on the window's messages and the
// open ports' reads, so that a reply wakes the transfer at once.
#pragma once

#include "link/port_link_host.h"
#include "link/win_comm_port.h"

namespace korvend::test {

class Win_Link_Host final : public Port_Link_Host {
 public:
  void Process_Events() override { Run_On_Events(); }
  void Idle(int max_ms) override {
    Win_Comm_Port::Wait_For_Input(max_ms, true);
    Run_On_Events();
  }
};

}  // namespace korvend::test
