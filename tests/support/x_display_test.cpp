// The virtual display the process tests and the demo run the program on.
#include "support/x_display.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace korvend::x_display {
namespace {

class X_Display : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tools_Present()) GTEST_SKIP() << "no Xvfb, xdotool or timeout here";
  }
};

TEST_F(X_Display, StartsAcceptingClientsAndStopEndsIt) {
  Server a = Start();
  Server b = Start();
  ASSERT_FALSE(a.display.empty()) << a.error;
  ASSERT_FALSE(b.display.empty()) << b.error;
  EXPECT_NE(a.display, b.display);
  EXPECT_TRUE(Accepts_Clients(a.display));
  // (Its number may go to another server at once: the process is what ends.)
  const pid_t gone = a.pid;
  Stop(a);
  EXPECT_EQ(a.pid, -1);
  EXPECT_TRUE(a.display.empty());
  EXPECT_NE(kill(gone, 0), 0);
  EXPECT_TRUE(Accepts_Clients(b.display));
  Stop(b);
}

// The server keeps its state when its last client leaves: a reset there
// drops a program that is still connecting while an xdotool call ends.
TEST_F(X_Display, OutlivesItsClients) {
  Server server = Start();
  ASSERT_FALSE(server.display.empty()) << server.error;
  const std::string root = Xdotool(server.display, "search --maxdepth 0 --name ''");
  ASSERT_FALSE(root.empty());
  const std::string id = root.substr(0, root.find('\n'));
  Xdotool(server.display, "set_window --name kept " + id);
  EXPECT_EQ(Xdotool(server.display, "getwindowname " + id), "kept\n");
  Stop(server);
}

}  // namespace
}  // namespace korvend::x_display
