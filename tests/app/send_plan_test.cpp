// The send plan: the settings' list positions and the command line's method
// become the port, speed, method and IR start that the link takes.
#include "app/send_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/platform.h"
#include "link/port_names.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

using test::Temp_Dir;

Work_Paths Paths_In(const Temp_Dir& dir) {
  return Make_Work_Paths((dir.Path() / "app").string(), (dir.Path() / "win").string());
}

TEST(MakeSendPlan, FromTheSettingsAndTheSwitch) {
  struct Case {
    const char* what;
    int mode;
    int port;
    int speed;
    int ir;
    std::optional<Send_Method> switched;  // "/OP15" or "/OPT"
    std::optional<Send_Method> method;    // nothing: no plan
    int port_number;
    long bps;
    bool ir_start;
  };
  const Case cases[] = {
      {"cable at the saved speed", kMode_Cable, 0, 3, 0, std::nullopt, Send_Method::Cable, 1, 2400, false},
      {"cable at the list's last speed", kMode_Cable, 3, kSpeed_Count - 1, 0, std::nullopt,
       Send_Method::Cable, 4, kSpeeds[kSpeed_Count - 1].bps, false},
      {"cable, speed outside the list", kMode_Cable, 1, kSpeed_Count, 0, std::nullopt, Send_Method::Cable, 2,
       0, false},
      {"optical whatever the speed", kMode_Optical, 2, 0, -1, std::nullopt, Send_Method::Optical, 3,
       kOptical_Bps, true},
      {"optical, speed outside the list", kMode_Optical, 0, kSpeed_Count, 0, std::nullopt,
       Send_Method::Optical, 1, kOptical_Bps, false},
      {"/OP15 before the saved optical", kMode_Optical, 0, 6, -1, Send_Method::Cable, Send_Method::Cable, 1,
       19200, true},
      {"/OPT before the saved cable", kMode_Cable, 0, 0, 0, Send_Method::Optical, Send_Method::Optical, 1,
       kOptical_Bps, false},
      {"/OPT with a method outside the list", kMode_Count, 0, 5, 0, Send_Method::Optical,
       Send_Method::Optical, 1, kOptical_Bps, false},
      {"a method outside the list", kMode_Count, 0, 5, 0, std::nullopt, std::nullopt, 0, 0, false},
      {"a negative method", -1, 0, 5, 0, std::nullopt, std::nullopt, 0, 0, false},
      {"a port beyond the list", kMode_Cable, kPort_Count, 5, 0, std::nullopt, Send_Method::Cable,
       kPort_Count + 1, 9600, false},
  };
  Temp_Dir dir("korvend-plan");
  const Work_Paths paths = Paths_In(dir);
  for (const auto& c : cases) {
    Settings settings = Default_Settings();
    settings.cfg_mode = static_cast<std::int16_t>(c.mode);
    settings.cfg_port = static_cast<std::int16_t>(c.port);
    settings.cfg_speed = static_cast<std::int16_t>(c.speed);
    settings.cfg_ir = static_cast<std::int16_t>(c.ir);
    Command_Line cmd;
    cmd.given = c.switched.has_value();
    cmd.method = c.switched;
    EXPECT_EQ(Method_Of(settings, cmd), c.method) << c.what;
    const std::optional<Send_Plan> plan = Make_Send_Plan(settings, cmd, paths);
    ASSERT_EQ(plan.has_value(), c.method.has_value()) << c.what;
    if (!plan) continue;
    EXPECT_EQ(plan->method, *c.method) << c.what;
    EXPECT_EQ(plan->port.number, c.port_number) << c.what;
    EXPECT_FALSE(plan->port.device.empty()) << c.what;
    EXPECT_TRUE(plan->device_override.empty()) << c.what;
    EXPECT_EQ(plan->line_bps, c.bps) << c.what;
    EXPECT_EQ(plan->ir_start, c.ir_start) << c.what;
    EXPECT_EQ(plan->work_file, paths.send_path) << c.what;
  }
}

// --port: a device's path as given, or COMn's device here; the port's
// number (its name in the messages) stays the setting's.
TEST(MakeSendPlan, ThePortOptionIsTheDeviceOfTheSend) {
  Temp_Dir dir("korvend-plan");
  const Work_Paths paths = Paths_In(dir);
  Settings settings = Default_Settings();
  settings.cfg_mode = kMode_Cable;
  settings.cfg_port = 1;  // COM2
  const struct {
    const char* port;
    std::string device;
  } cases[] = {
      {"/dev/ttyUSB3", "/dev/ttyUSB3"},
      {"com5", Port_Device(paths.win_dir, 5)},
      {"COM12", Port_Device(paths.win_dir, 12)},
      {"COM0", "COM0"},      // no port number: a name like any other
      {"COMX1", "COMX1"},
  };
  for (const auto& c : cases) {
    Command_Line cmd;
    cmd.port = c.port;
    const std::optional<Send_Plan> plan = Make_Send_Plan(settings, cmd, paths);
    ASSERT_TRUE(plan.has_value()) << c.port;
    EXPECT_EQ(plan->device_override, c.device) << c.port;
    EXPECT_EQ(Plan_Device(*plan), c.device) << c.port;
    EXPECT_EQ(plan->port.number, 2) << c.port;
  }
}

// COMn's device: the system's \\.\COMn on Windows; elsewhere the link comN
// of the settings directory (a plain file of that name itself), else
// /dev/ttyS<n-1>. Looked up when the plan is made.
TEST(PortTargetOf, TheDeviceOfTheSettingsDirectory) {
  Temp_Dir dir("korvend-plan");
  const std::filesystem::path win = dir.Path();
  const std::string device = dir.Write("ttyFAKE", "");
#ifdef _WIN32
  EXPECT_EQ(Port_Target_Of(2, win.string()), (Port_Target{3, "\\\\.\\COM3"}));
  EXPECT_EQ(Port_Target_Of(10, win.string()), (Port_Target{11, "\\\\.\\COM11"}));
#else
  EXPECT_EQ(Port_Target_Of(1, win.string()), (Port_Target{2, "/dev/ttyS1"}));
  std::filesystem::create_symlink(device, win / "com2");
  const std::string made = dir.Write("com3", "");  // a device node made in the directory
  EXPECT_EQ(Port_Target_Of(1, win.string()),
            (Port_Target{2, os::Path_Of(std::filesystem::canonical(device))}));
  EXPECT_EQ(Port_Target_Of(2, win.string()), (Port_Target{3, made}));
#endif
}

}  // namespace
}  // namespace korvend
