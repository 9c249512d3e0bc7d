// The end-to-end transfers (end_to_end_cases.h) with the Qt port over a pty,
// against the simulated Zaurus. The port finds the simulator's pty by the
// link com1 in the test's directory (the port's settings directory).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/host.h"
#include "link/protocol.h"
#include "link/posix_comm_port.h"
#include "link/qt_link_host.h"
#include "link/sim_process.h"
#include "support/sjis.h"
#include "support/temp_dir.h"

namespace korvend::test {

class E2E_Rig {
 public:
  using Port = Posix_Comm_Port;
  using Host = Qt_Link_Host;

  std::unique_ptr<Port> Make_Port(const Temp_Dir& dir) const {
    return std::make_unique<Port>(dir.Path().string());
  }
  Sim_Process Sim(const Temp_Dir& dir, std::vector<std::string> options) const {
    return Sim_Process(dir, std::move(options));
  }
  int Com_Number() const { return 1; }  // com1
  std::string Skip_Reason() const { return {}; }
  std::string Fault() const { return {}; }
};

}  // namespace korvend::test

// This file is built with UTF-8 literals.
#define KORVEND_E2E End_To_End
#define CP932_TEXT(text) ::korvend::test::Sjis(u8##text)
#include "link/end_to_end_cases.h"
