// (Built like the core, so the texts of end_to_end_cases.h are CP932 bytes.)
//
// The end-to-end transfers (end_to_end_cases.h) with the Windows port layer
// under Wine, against the simulated Zaurus on its pty as COMn: the same
// transfers and faults as on Linux, byte for byte. Each test takes a COM
// port number of its own, so tests run side by side.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/host.h"
#include "link/protocol.h"
#include "link/win_comm_port.h"
#include "link/win_link_host.h"
#include "link/win_sim_process.h"
#include "support/temp_dir.h"

namespace korvend::test {

class E2E_Rig {
 public:
  using Port = Win_Comm_Port;
  using Host = Win_Link_Host;

  std::unique_ptr<Port> Make_Port(const Temp_Dir&) const { return std::make_unique<Port>(); }
  Sim_Process Sim(const Temp_Dir& dir, std::vector<std::string> options) const {
    return Sim_Process(dir, std::move(options), com_.Number());
  }
  int Com_Number() const { return com_.Number(); }
  std::string Skip_Reason() const { return Sim_Unavailable(); }
  std::string Fault() const { return com_.Number() == 0 ? "no free port number" : ""; }

 private:
  Port_Number com_;
};

}  // namespace korvend::test

// This file is built with CP932 literals.
#define KORVEND_E2E Win_End_To_End
#define CP932_TEXT(text) std::string(text)
#include "link/end_to_end_cases.h"
