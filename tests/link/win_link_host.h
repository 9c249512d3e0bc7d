// A Link_Host for tests with the Windows port: records the display; waits
// sleep a millisecond at most.
#pragma once

#include <windows.h>

#include <algorithm>

#include "link/port_link_host.h"

namespace korvend::test {

class Win_Link_Host final : public Port_Link_Host {
 public:
  void Process_Events() override { Run_On_Events(); }
  void Idle(int max_ms) override {
    Sleep(static_cast<DWORD>(std::clamp(max_ms, 0, 1)));
    Run_On_Events();
  }
};

}  // namespace korvend::test
