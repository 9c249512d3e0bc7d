// The settings screen's port list with the machine's devices and its assign
// button, on a fake device list: what the list shows, what the chooser
// offers, what a choice assigns, the rescan, and a failed assignment.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/program_fixture.h"
#include "link/device_list.h"

namespace korvend::test {
namespace {

// Runs the program's own click handlers and compares what they leave behind: list and caption
// texts in the window, requests recorded by the scripted dialogs, and assignments in the fake
// device store. The fixture hands that store to the program before a test starts it, and both then
// work on the same object, so a test can change devices or make assignments fail midway. Scripted
// answers have to be queued before the click that opens the chooser. List positions count from 0
// and port numbers from 1, so position 1 and key 2 both mean COM2.
constexpr const char* kFtdi_Path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";

// Devices and assignments held in memory; COMn without one opens
// /dev/ttyS<n-1>, and the FTDI adapter's link resolves to /dev/ttyUSB0, as
// on Linux.
class Fake_Port_Devices final : public Port_Devices {
 public:
  std::vector<Serial_Device> Present() override { return present; }
  // The FTDI link comes back as its node, so this result differs from the path Present gives for
  // the same adapter. Without an assignment, port 2 gives /dev/ttyS1.
  std::string Device_Of(int port_number) override {
    const auto it = assigned.find(port_number);
    if (it == assigned.end()) return "/dev/ttyS" + std::to_string(port_number - 1);
    return it->second == kFtdi_Path ? "/dev/ttyUSB0" : it->second;
  }
  bool Assign(int port_number, const std::string& device, std::string& os_error) override {
    // Logged before the failure check, so a refused attempt is still recorded here while the
    // assignments stay as they were.
    assigns.emplace_back(port_number, device);
    if (!failure.empty()) {
      os_error = failure;
      return false;
    }
    // An empty device means no assignment. The entry is erased because a stored empty string would
    // be returned by Device_Of in place of the /dev/ttyS default.
    if (device.empty()) {
      assigned.erase(port_number);
    } else {
      assigned[port_number] = device;
    }
    return true;
  }

  // The second path is what COM1 opens by default, so COM1 gets a device name in the list without
  // being assigned.
  std::vector<Serial_Device> present = {{kFtdi_Path, "ttyUSB0", "FTDI FT232R USB UART"},
                                        {"/dev/ttyS0", "ttyS0", "8250/16550 UART"}};
  std::map<int, std::string> assigned;
  std::vector<std::pair<int, std::string>> assigns;
  std::string failure;  // when set, Assign fails with this reason
};

class PortPicker : public Program_Test {
 protected:
  void SetUp() override {
    Program_Test::SetUp();
    program_.Set_Port_Devices(devices_);
    Write_Ini(kDefault_Ini);
  }
  // The settings screen of a normal start, COM2 selected.
  void Open_On_Com2() {
    Start("");
    program_.cmd_mode_Click();
    ASSERT_EQ(window_.screen, Screen::Env);
    // The default settings hold PORT 0, which is COM1, so COM2 has to be selected here.
    window_.Select(Control::cmb_port, 1);
  }
  const std::vector<std::string>& Port_List() { return window_.lists[Control::cmb_port].items; }

  Fake_Port_Devices devices_;
};

TEST_F(PortPicker, ThePortListNamesTheDeviceOfEachPortAndKeepsItsSelection) {
  devices_.assigned[2] = kFtdi_Path;
  Write_Ini("MODE =  0\r\nPORT =  1\r\nSPEED =  5\r\n");
  Start("/ENV");
  ASSERT_EQ(window_.screen, Screen::Env);
  // COM1 and COM2 resolve to present devices and show the node with the first word of the
  // description. COM3 and COM4 match none and show the bare path.
  EXPECT_EQ(Port_List(), (std::vector<std::string>{"COM1（ttyS0 8250/16550）", "COM2（ttyUSB0 FTDI）",
                                                   "COM3（/dev/ttyS2）", "COM4（/dev/ttyS3）"}));
  EXPECT_EQ(window_.Selected(Control::cmb_port), 1);
}

// The first screen's line has room for about 17 half-width characters: the
// list's text where it fits, else the device's node, else the port alone.
TEST_F(PortPicker, TheFirstScreenNamesThePortAndItsDeviceWhereTheyFit) {
  // Full-width brackets take two places each. COM2 with /dev/ttyS1 needs 4 + 2 + 10 + 2 = 18, one
  // too many, so the node ttyS1 is shown. With pts/12345 it is 4 + 2 + 9 + 2 = 17, which just
  // fits.
  const struct {
    const char* name;
    std::string assigned;  // COM2's assignment; empty: none (/dev/ttyS1)
    std::string line;
  } cases[] = {
      {"adapter_by_its_node", kFtdi_Path, "COM2（ttyUSB0）"},
      {"unassigned_by_its_node", "", "COM2（ttyS1）"},
      {"short_name_whole", "/dev/a", "COM2（/dev/a）"},
      {"pty_by_its_name_under_dev", "/dev/pts/12345", "COM2（pts/12345）"},
      {"long_node_port_alone", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "COM2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devices_.assigned.clear();
    if (!c.assigned.empty()) devices_.assigned[2] = c.assigned;
    Write_Ini("MODE =  0\r\nPORT =  1\r\nSPEED =  5\r\n");
    Start("");
    program_.cmd_mode_Click();
    program_.cmd_save_Click(1);  // ｷｬﾝｾﾙ
    ASSERT_EQ(window_.screen, Screen::First);
    EXPECT_EQ(window_.captions[Control::lbl_env1_1], c.line);
    EXPECT_LE(window_.captions[Control::lbl_env1_1].size(), kPort_Summary_Bytes);
  }
}

TEST_F(PortPicker, TheChooserOffersNoAssignmentAndTheDevicesWithTheCurrentOneSelected) {
  devices_.assigned[2] = kFtdi_Path;
  Open_On_Com2();
  program_.cmd_port_Click();
  ASSERT_EQ(dialogs_.device_requests.size(), 1u);
  const auto& request = dialogs_.device_requests[0];
  EXPECT_EQ(request.prompt, "COM2で使う機器を選んで下さい");
  EXPECT_EQ(request.caption, "ｼﾘｱﾙﾎﾟｰﾄの割り当て");
  EXPECT_EQ(request.current, kFtdi_Path);  // what COM2 opens, by the name it was assigned with
  ASSERT_EQ(request.listings.size(), 1u);
  // The entry without an assignment carries an empty path. The adapter's path is added in brackets
  // because it is not simply /dev/ plus the node, as it is for ttyS0.
  EXPECT_EQ(request.listings[0],
            (std::vector<Dialogs::Device_Entry>{
                {"割り当てなし", ""},
                {std::string("ttyUSB0  FTDI FT232R USB UART  (") + kFtdi_Path + ")", kFtdi_Path},
                {"ttyS0  8250/16550 UART", "/dev/ttyS0"}}));
  EXPECT_TRUE(devices_.assigns.empty()) << "a cancelled chooser assigns nothing";
}

TEST_F(PortPicker, AChoiceIsAssignedAtOnceAndShownInTheList) {
  struct Case {
    const char* what;
    std::map<int, std::string> before;
    // No value means the chooser was cancelled; an empty string is a real choice that removes the
    // assignment.
    std::optional<std::string> answer;
    std::vector<std::pair<int, std::string>> assigns;
    const char* com2_item;
  };
  const Case cases[] = {
      {"a device", {}, std::string(kFtdi_Path), {{2, kFtdi_Path}}, "COM2（ttyUSB0 FTDI）"},
      {"割り当てなし", {{2, kFtdi_Path}}, std::string(), {{2, ""}}, "COM2（/dev/ttyS1）"},
      {"cancelled", {{2, kFtdi_Path}}, std::nullopt, {}, "COM2（ttyUSB0 FTDI）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    devices_.assigned = c.before;
    // The cases share one fixture, so the log is emptied or earlier assignments would count
    // against this case.
    devices_.assigns.clear();
    dialogs_.device_answers = {c.answer};
    Open_On_Com2();
    program_.cmd_port_Click();
    EXPECT_EQ(devices_.assigns, c.assigns);
    EXPECT_EQ(Port_List().at(1), c.com2_item);
    EXPECT_EQ(window_.Selected(Control::cmb_port), 1);
    EXPECT_EQ(window_.screen, Screen::Env);
    EXPECT_TRUE(dialogs_.messages.empty());
  }
}

TEST_F(PortPicker, RescanListsTheDevicesThatAppeared) {
  Open_On_Com2();
  dialogs_.device_rescans = 1;
  // Runs between the two listings of one request: the first has the empty entry and two devices,
  // the second also has the new one, at position 3.
  dialogs_.before_rescan = [this] { devices_.present.push_back({"/dev/ttyACM0", "ttyACM0", "USB ACM"}); };
  dialogs_.device_answers = {std::string("/dev/ttyACM0")};
  program_.cmd_port_Click();
  ASSERT_EQ(dialogs_.device_requests.size(), 1u);
  const auto& listings = dialogs_.device_requests[0].listings;
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].size(), 3u);
  ASSERT_EQ(listings[1].size(), 4u);
  EXPECT_EQ(listings[1][3], (Dialogs::Device_Entry{"ttyACM0  USB ACM", "/dev/ttyACM0"}));
  EXPECT_EQ(devices_.assigns, (std::vector<std::pair<int, std::string>>{{2, "/dev/ttyACM0"}}));
  EXPECT_EQ(Port_List().at(1), "COM2（ttyACM0 USB）");
}

TEST_F(PortPicker, AnAssignmentThatCannotBeWrittenSaysSoAndChangesNothing) {
  Open_On_Com2();
  // Set after the screen is open; only Assign looks at it, so the list was built normally.
  devices_.failure = "Permission denied";
  dialogs_.device_answers = {std::string(kFtdi_Path)};
  program_.cmd_port_Click();
  EXPECT_EQ(dialogs_.messages,
            std::vector<std::string>{"■COM2の割り当てを保存できませんでした\nPermission denied"});
  EXPECT_EQ(Port_List().at(1), "COM2（/dev/ttyS1）");
  EXPECT_EQ(window_.screen, Screen::Env);
}

TEST_F(PortPicker, TheAssignmentIsNoSettingAndCancelKeepsIt) {
  Open_On_Com2();
  dialogs_.device_answers = {std::string(kFtdi_Path)};
  program_.cmd_port_Click();
  program_.cmd_save_Click(1);
  // Cancel leaves the settings file byte for byte as written, while the assignment, already made
  // by the click, stays.
  EXPECT_EQ(Read(Ini()), kDefault_Ini);
  EXPECT_EQ(devices_.assigned, (std::map<int, std::string>{{2, kFtdi_Path}}));
}

TEST_F(PortPicker, NothingIsAskedWithoutASelectedPortOrOutsideTheScreen) {
  Start("");
  program_.cmd_port_Click();  // the first screen
  program_.cmd_mode_Click();
  // Position -1 leaves no port selected, so this click is on the right screen but has no port to
  // ask about.
  window_.Select(Control::cmb_port, -1);
  program_.cmd_port_Click();
  EXPECT_TRUE(dialogs_.device_requests.empty());
  EXPECT_TRUE(devices_.assigns.empty());
}

}  // namespace
}  // namespace korvend::test
