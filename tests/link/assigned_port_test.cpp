// A transfer over a port that the settings screen's assignment points at:
// the simulated Zaurus's pty, made in a folder of its own, assigned to COM3
// in the settings folder, and the file sent on COM3.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/host.h"
#include "link/device_list.h"
#include "link/port_names.h"
#include "link/posix_comm_port.h"
#include "link/protocol.h"
#include "link/qt_link_host.h"
#include "link/send_plan.h"
#include "link/sim_process.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

using test::Qt_Link_Host;
using test::Sim_Process;
using test::Temp_Dir;

TEST(AssignedPort, ACableTransferReachesTheAssignedDevice) {
  Temp_Dir sim_dir("korvend-sim");
  Temp_Dir settings_dir("korvend-settings");
  Sim_Process sim(sim_dir, {"--method", "cable"});
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  const std::string pty = std::filesystem::canonical(sim_dir.Path() / "com1").string();

  System_Port_Devices devices(settings_dir.Path().string());
  std::string error;
  ASSERT_TRUE(devices.Assign(3, pty, error)) << error;
  ASSERT_EQ(devices.Device_Of(3), pty);

  Posix_Comm_Port port(settings_dir.Path().string());
  Qt_Link_Host host;
  System_Clock clock;
  Reply_Timers timers;
  bool abort_requested = false;
  std::string content;
  for (int i = 0; i < 20; ++i) content += "line " + std::to_string(i) + ",abc\r\n";
  // The send's plan names COM3 by the device the settings folder gives it.
  Send_Plan plan;
  plan.port = {3, Port_Device(settings_dir.Path().string(), 3)};
  plan.method = Send_Method::Cable;
  plan.line_bps = 19200;  // the simulator's default cable speed
  plan.work_file = settings_dir.Write("KORVEND.DOW", content);
  ASSERT_EQ(plan.port.device, pty);
  Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};

  EXPECT_TRUE(Send_File(ctx));
  EXPECT_EQ(sim.Wait_Exit(10000), 0) << sim.Log();
  EXPECT_EQ(sim.Received(), content);
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace korvend
