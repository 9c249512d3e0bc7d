// The virtual display the process tests and the demo run the program on.
#include "support/x_display.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"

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

// Accented letters arrive as typed even at a client that reads its events
// only after the typing is over, as a program on a busy machine does:
// they are on keys of their own, not on a key bound for the moment.
TEST_F(X_Display, AccentedLettersReachAClientThatReadsLate) {
  if (!On_Path("xev")) GTEST_SKIP() << "no xev here";
  Server server = Start();
  ASSERT_FALSE(server.display.empty()) << server.error;
  korvend::test::Temp_Dir dir("korvend-xev");
  const std::string log = (dir.Path() / "xev.log").string();
  const std::string display = "DISPLAY=" + server.display;
  const pid_t xev = fork();
  if (xev == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    execlp("env", "env", display.c_str(), "xev", "-event", "keyboard", "-name", "late-reader",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(xev, 0);
  std::string window;
  for (int attempt = 0; attempt < 100 && window.empty(); ++attempt) {
    window = Xdotool(server.display, "search --onlyvisible --name '^late-reader$'");
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  window = window.substr(0, window.find('\n'));
  EXPECT_FALSE(window.empty()) << "no xev window";
  if (!window.empty()) {
    Xdotool(server.display, "windowfocus --sync " + window);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(xev, SIGSTOP);
    Xdotool(server.display, "type --delay 20 'éßÜ'");
    kill(xev, SIGCONT);
    // Until the three letters' key releases have been printed, 10 s at most.
    for (int wait = 0; wait < 100; ++wait) {
      const std::string seen = dir.Read("xev.log");
      int releases = 0;
      for (std::size_t at = seen.find("KeyRelease"); at != std::string::npos; at = seen.find("KeyRelease", at + 1))
        ++releases;
      if (releases >= 3) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  kill(xev, SIGTERM);
  int status = 0;
  waitpid(xev, &status, 0);
  const std::string seen = dir.Read("xev.log");
  for (const char* keysym : {"eacute", "ssharp", "Udiaeresis"}) {
    EXPECT_NE(seen.find(std::string(", ") + keysym + ")"), std::string::npos) << keysym << " not in:\n" << seen;
  }
  Stop(server);
}

}  // namespace
}  // namespace korvend::x_display
