// The port picker on the screen: the Qt device chooser (its entries, the
// selection it starts with, 再検索, OK and Cancel), and on the settings
// screen the assign button and the list's context menu writing a comN link
// that the port lookup then follows.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "link/device_list.h"
#include "link/port_names.h"
#include "support/sjis.h"
#include "ui/qt_dialogs.h"
#include "ui/when_modal.h"
#include "window_fixture.h"

namespace korvend::ui {
namespace {

using korvend::test::Sjis;
using test::U;
using Entries = std::vector<Dialogs::Device_Entry>;

// Copies the texts out, so that the first listing can still be compared once a rescan has replaced
// the list's items.
QStringList Items(QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// Choose_Device() returns only when its dialog has ended, so the steps inside the dialog are
// handed to When_Modal beforehand. They record what they see in local variables, which are checked
// after the call.
TEST(QtDeviceChooser, ListsTheEntriesRescansAndGivesTheChosenDevice) {
  QWidget owner;
  Qt_Dialogs dialogs(&owner);
  // The first listing has two devices; 再検索 finds a third, and COM7 is gone.
  int finds = 0;
  // The count tells the listings apart: the first call offers COM7, any later one COM12. It is not
  // reset, so the two later dialogs of this test get the COM12 listing from the start.
  const auto find = [&finds] {
    ++finds;
    Entries entries{{Sjis(u8"割り当てなし"), ""}, {"COM3  USB Serial Port (COM3)", "\\\\.\\COM3"}};
    if (finds == 1) entries.push_back({"COM7  Communications Port (COM7)", "\\\\.\\COM7"});
    if (finds > 1) entries.push_back({"COM12  Prolific USB-to-Serial (COM12)", "\\\\.\\COM12"});
    return entries;
  };
  QString caption, prompt;
  QStringList first, second;
  int preset = -1, after_rescan = -1;
  When_Modal([&](QWidget* w) {
    caption = w->windowTitle();
    if (auto* label = w->findChild<QLabel*>()) prompt = label->text();
    auto* list = w->findChild<QListWidget*>(QStringLiteral("device_list"));
    ASSERT_NE(list, nullptr);
    first = Items(list);
    preset = list->currentRow();
    // Row 1 is COM3, which is in both listings, so its selection can outlast the rescan.
    list->setCurrentRow(1);
    w->findChild<QPushButton*>(QStringLiteral("device_rescan"))->click();
    second = Items(list);
    after_rescan = list->currentRow();
    // Row 2 is now COM12, a device only the rescan found, so getting it back shows that OK reads
    // the new entries.
    list->setCurrentRow(2);
    w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(dialogs.Choose_Device(Sjis(u8"COM1で使う機器を選んで下さい"), Sjis(u8"ｼﾘｱﾙﾎﾟｰﾄの割り当て"), find,
                                  "\\\\.\\COM7"),
            std::optional<std::string>("\\\\.\\COM12"));
  EXPECT_EQ(caption, U(u8"ｼﾘｱﾙﾎﾟｰﾄの割り当て"));
  EXPECT_EQ(prompt, U(u8"COM1で使う機器を選んで下さい"));
  EXPECT_EQ(first, (QStringList{U(u8"割り当てなし"), QStringLiteral("COM3  USB Serial Port (COM3)"),
                                QStringLiteral("COM7  Communications Port (COM7)")}));
  EXPECT_EQ(preset, 2) << "the device the port opens now";
  EXPECT_EQ(second, (QStringList{U(u8"割り当てなし"), QStringLiteral("COM3  USB Serial Port (COM3)"),
                                 QStringLiteral("COM12  Prolific USB-to-Serial (COM12)")}));
  EXPECT_EQ(after_rescan, 1) << "the selected device stays selected";
  EXPECT_EQ(finds, 2);

  // The first entry stands for no assignment; a device not listed selects it.
  When_Modal([](QWidget* w) {
    auto* list = w->findChild<QListWidget*>(QStringLiteral("device_list"));
    ASSERT_NE(list, nullptr);
    emit list->itemActivated(list->item(list->currentRow()));  // Enter on the selected entry
  });
  EXPECT_EQ(dialogs.Choose_Device("p", "c", find, "\\\\.\\COM99"), std::optional<std::string>(""));

  When_Modal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // Cancelling gives no value at all, which must stay distinct from the empty string that stands
  // for no assignment.
  EXPECT_EQ(dialogs.Choose_Device("p", "c", find, ""), std::nullopt);
}

#ifndef _WIN32

// The settings screen with this system's device list over a fake /dev and
// /sys holding one FTDI adapter.
class PortPickerWindow : public test::Window_Test {
 protected:
  // The order matters: the base class makes the settings folder that devices_ is given, and the
  // fake devices and the settings file must be in place before Start() opens the settings screen.
  void SetUp() override {
    Window_Test::SetUp();
    namespace fs = std::filesystem;
    const fs::path root = sys_.Path();
    fs::create_directories(root / "dev");
    sys_.Write("dev/ttyUSB0", "");
    fs::create_directories(root / "sys/class/tty/ttyUSB0");
    fs::create_directories(root / "sys/devices/usb1/1-1:1.0/ttyUSB0");
    fs::create_directories(root / "sys/bus/drivers/ftdi_sio");
    // The two links copy the shape of a real sysfs: the tty's device entry leads to the USB
    // interface's directory, and driver leads on to ftdi_sio, the only thing in this tree that
    // tells the adapter's make.
    fs::create_symlink(root / "sys/devices/usb1/1-1:1.0/ttyUSB0", root / "sys/class/tty/ttyUSB0/device");
    fs::create_symlink(root / "sys/bus/drivers/ftdi_sio", root / "sys/devices/usb1/1-1:1.0/ttyUSB0/driver");
    devices_.emplace(Win_Dir(), sys_.Path().string());
    program.Set_Port_Devices(*devices_);
    // PORT counts from 0, so 1 selects COM2: list row 1 and the link com2 in the tests below.
    Write(Ini(), "MODE =  0\r\nPORT =  1\r\nSPEED =  5\r\n");
    Start(u8"/ENV");
  }
  std::string Node() const { return (sys_.Path() / "dev/ttyUSB0").string(); }
  QString Port_Item(int i) { return W<QComboBox>(Control::cmb_port)->itemText(i); }

  korvend::test::Temp_Dir sys_{"korvend-sys"};
  std::optional<System_Port_Devices> devices_;  // once the settings folder is there
};

TEST_F(PortPickerWindow, TheButtonAssignsTheChosenDeviceAsTheComLink) {
  // Without a link COM2 falls back to /dev/ttyS1, which is the starting point for the change
  // checked further down.
  EXPECT_EQ(Port_Item(1), U(u8"COM2（/dev/ttyS1）"));
  auto* button = W<QPushButton>(Control::cmd_port);
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "outside the screen's tab order";
  // The answer has to be queued before the click, which runs the whole assignment.
  dialogs.device_answers = {Node()};
  Click(button);
  ASSERT_EQ(dialogs.device_requests.size(), 1u);
  // The adapter is entry 1 of the first listing, after the entry for no assignment.
  EXPECT_EQ(dialogs.device_requests[0].listings.at(0).at(1).device, Node());
  EXPECT_EQ(std::filesystem::read_symlink(std::filesystem::path(Win_Dir()) / "com2").string(), Node());
  // The link holds the path as chosen, while the lookup gives the resolved one. Both sides are
  // made canonical because the temporary folder may itself lie behind a link.
  EXPECT_EQ(Com_Device_Path(Win_Dir(), 2), std::filesystem::canonical(Node()).string());
  EXPECT_EQ(Port_Item(1), U(u8"COM2（ttyUSB0 FTDI）"));
  EXPECT_EQ(W<QComboBox>(Control::cmb_port)->currentIndex(), 1);
  EXPECT_EQ(W<QComboBox>(Control::cmb_port)->toolTip(), U(u8"COM2（ttyUSB0 FTDI）"))
      << "the whole text, which the list cuts";
}

TEST_F(PortPickerWindow, TheListsContextMenuRemovesTheAssignment) {
  std::string error;
  // The link is written after start-up and without the program's knowledge, so the request's
  // current device matches only if the link is read when the dialog is opened.
  ASSERT_TRUE(Write_Port_Link(Win_Dir(), 2, Node(), error)) << error;
  auto* combo = W<QComboBox>(Control::cmb_port);
  ASSERT_EQ(combo->actions().size(), 1);
  dialogs.device_answers = {std::string()};  // 割り当てなし
  combo->actions()[0]->trigger();
  ASSERT_EQ(dialogs.device_requests.size(), 1u);
  EXPECT_EQ(dialogs.device_requests[0].current, Node());
  // symlink_status() does not follow the link, so one left behind would be noticed even if its
  // target were gone.
  EXPECT_FALSE(std::filesystem::is_symlink(
      std::filesystem::symlink_status(std::filesystem::path(Win_Dir()) / "com2")));
  // With the link removed, the entry is back to the fallback device without a restart.
  EXPECT_EQ(Port_Item(1), U(u8"COM2（/dev/ttyS1）"));
}

#endif

}  // namespace
}  // namespace korvend::ui
