// Files from the desktop with the built program as a process, on a virtual
// X display: a file named alone on the command line, and a second start that
// hands its file to the first. COM1 is a pseudo-terminal (linked as com1 in
// the settings directory), so that the test reads what the program sends and
// so knows which file it took. Every wait is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvend::test::process::Read;

constexpr const char* kMain_Window = "Tessaly QVX \\(Ver1\\.5\\)$";
constexpr const char* kMessage_Box = "^Tessaly QVX Ver1\\.5$";
constexpr const char* kTitle_Prompt = "^タイトル入力$";
// The cable method at the saved speed: the data goes out as one stream.
constexpr const char* kCable_Ini =
    "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\n"
    "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\nIR =  0\r\n";
// A value of the CSV file that its viewer data carries as it is.
constexpr const char* kMark = "DeskCell42";

class Desktop_Process : public korvend::test::Program_Process_Test {
 protected:
  void SetUp() override {
    Program_Process_Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    fs::create_symlink(ptsname(master_), settings_dir() / "com1");
    std::ofstream(ini(), std::ios::binary) << kCable_Ini;
    fs::create_directories(root_ / "docs" / "envoy");
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    Program_Process_Test::TearDown();
  }

  // A CSV file outside the program directory, in a folder whose path holds
  // "/env".
  std::string Csv() {
    const fs::path path = root_ / "docs" / "envoy" / "sales.csv";
    std::ofstream(path, std::ios::binary) << "name,count\r\n" << kMark << ",3\r\n";
    return path.string();
  }

  // Presses 送信開始 in `window`, answers the CSV title's prompt (which only
  // a CSV transfer file asks for) with its proposal, and reads what reaches
  // COM1 until it holds kMark; false when it does not within a few seconds.
  // Then waits (bounded) for the end of the send, when the program removes
  // its work file and shows the first screen again.
  bool Sends_The_Csv(const std::string& window) {
    Key(window, "Return");
    const std::string prompt = Find_Window(kTitle_Prompt);
    if (prompt.empty()) return false;
    Key(prompt, "Return");
    std::string sent;
    const auto deadline = Clock::now() + 15s;
    while (Clock::now() < deadline && sent.find(kMark) == std::string::npos) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) sent.append(buffer, static_cast<std::size_t>(n));
    }
    if (sent.find(kMark) == std::string::npos) return false;
    const fs::path work_file = app_dir() / "KORVEND.DOW";
    while (Clock::now() < deadline && fs::exists(work_file)) {
      pollfd p{master_, POLLIN, 0};
      char buffer[512];
      if (poll(&p, 1, 50) > 0) (void)read(master_, buffer, sizeof buffer);
    }
    return !fs::exists(work_file);
  }

  int master_ = -1;
};

TEST_F(Desktop_Process, AFileNamedAloneIsTheTransferFileAndTheSettingsStay) {
  Launch({Csv()});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty()) << "a path that holds /env opens the first screen";
  EXPECT_TRUE(Sends_The_Csv(window));
  Key(window, "Escape");
  EXPECT_EQ(Exit_Code(), 0);
  EXPECT_EQ(Read(ini()), kCable_Ini);
}

TEST_F(Desktop_Process, AMissingFileNamedAloneIsSaidAndEndsWithOne) {
  Launch({(root_ / "docs" / "gone.csv").string()});
  const std::string box = Find_Window(kMessage_Box);
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(Windows(kMain_Window).empty());
  Key(box, "Return");
  EXPECT_EQ(Exit_Code(), 1);
}

TEST_F(Desktop_Process, ASecondStartHandsItsFileToTheFirstAndEnds) {
  Launch({});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  const pid_t first = pid_;
  struct Ender {  // the first instance ends with the test, however it ends
    pid_t pid;
    ~Ender() {
      if (pid > 0) korvend::test::process::Wait_Exit(pid, std::chrono::milliseconds(1));
    }
  } ender{first};

  // With a file: handed over, status 0, no message of its own.
  Launch({Csv()});
  EXPECT_EQ(Exit_Code(10s), 0);
  // Without one: the first comes to the front, status 0 as well.
  Launch({});
  EXPECT_EQ(Exit_Code(10s), 0);

  pid_ = first;
  EXPECT_TRUE(Sends_The_Csv(window)) << "the first instance took the handed file";
  Key(window, "Escape");
  EXPECT_EQ(Exit_Code(), 0);
  ender.pid = -1;
  EXPECT_EQ(Read(ini()), kCable_Ini);
}

// A first instance that cannot answer (stopped): the second start gives up
// at its bound and says that the folder is in use, as before.
TEST_F(Desktop_Process, ASecondStartWhoseFirstDoesNotAnswerSaysTheFolderIsInUse) {
  Launch({});
  ASSERT_FALSE(Find_Window(kMain_Window).empty());
  const pid_t first = pid_;
  struct Ender {
    pid_t pid;
    ~Ender() {
      if (pid > 0) {
        kill(pid, SIGCONT);
        korvend::test::process::Wait_Exit(pid, std::chrono::milliseconds(1));
      }
    }
  } ender{first};
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  Launch({Csv()});
  const std::string box = Find_Window(kMessage_Box);
  ASSERT_FALSE(box.empty());
  Key(box, "Return");
  EXPECT_EQ(Exit_Code(), 2);
}

}  // namespace
