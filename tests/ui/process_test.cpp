// The built program as a process, in each run mode, on a virtual X display:
// a copy of the executable in a fresh program directory, a fresh settings
// directory, and keys typed with xdotool as a user would. Every wait is
// bounded; a program that does not end in time is killed and the test fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_process.h"

namespace {

namespace fs = std::filesystem;
using korvend::test::process::Read;
using Program_Process = korvend::test::Program_Process_Test;

constexpr const char* kDefault_Ini =
    "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\n"
    "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\nIR =  0\r\n";
constexpr const char* kMain_Window = "Tessaly QVX \\(Ver1\\.5\\)$";
constexpr const char* kMessage_Box = "^Tessaly QVX Ver1\\.5$";

TEST_F(Program_Process, InteractiveStartCreatesTheSettingsAndEscCloses) {
  std::ofstream(app_dir() / "KORVEND.STS") << "old";
  std::ofstream(app_dir() / "KORVEND.CLP") << "clip";
  Launch({});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(Read(ini()), kDefault_Ini);
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.STS"));
  Key(window, "Escape");  // 閉じる
  EXPECT_EQ(Exit_Code(), 0);
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.CLP"));
}

TEST_F(Program_Process, SettingsModeCancelEndsWithTheFileUnchanged) {
  fs::create_directories(ini().parent_path());
  const std::string saved = "MODE =  1\r\nPORT =  2\r\nSPEED =  3\r\nIR = -1\r\n";
  std::ofstream(ini(), std::ios::binary) << saved;
  Launch({"/env"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  Key(window, "Escape");  // ｷｬﾝｾﾙ
  EXPECT_EQ(Exit_Code(), 0);
  EXPECT_EQ(Read(ini()), saved);
}

TEST_F(Program_Process, SettingsModeSaveChecksThePortWritesAndEnds) {
  // COM1 is a pseudo-terminal, linked as com1 in the settings directory.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  fs::create_directories(ini().parent_path());
  fs::create_symlink(ptsname(master), ini().parent_path() / "com1");
  std::ofstream(ini(), std::ios::binary)
      << "MODE =  1\r\nSPEED =  2\r\nCHK_FILE = -1\r\nFILE = /x.csv\r\nIR = -1\r\n";
  Launch({"/ENV"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  Key(window, "Return");  // 設定保存: the optical method saves speed 9600
  EXPECT_EQ(Exit_Code(), 0);
  EXPECT_EQ(Read(ini()),
            "MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\nCHK_TITLE =  0\r\n"
            "TITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n");
  close(master);
}

TEST_F(Program_Process, SendModeWithoutTheFileShowsTheMessageAndEnds) {
  Launch({"/F:NONE.CSV", "/OPT"});
  const std::string box = Find_Window(kMessage_Box);
  ASSERT_FALSE(box.empty());
  Key(box, "Return");
  EXPECT_EQ(Exit_Code(), 1);
  EXPECT_EQ(Read(ini()), kDefault_Ini);
}

// Qt's own options are the program's text: a command line of only "-reverse"
// or "-style Windows" is a send-mode line without "/F:".
TEST_F(Program_Process, ASecondInstanceOnTheSameWorkDirectorySaysSoAndEnds) {
  Launch({});
  ASSERT_FALSE(Find_Window(kMain_Window).empty());
  const pid_t first = pid_;
  struct Ender {  // the first instance ends with the test, however it ends
    pid_t pid;
    ~Ender() {
      if (pid > 0) korvend::test::process::Wait_Exit(pid, std::chrono::milliseconds(1));
    }
  } ender{first};
  std::ofstream(app_dir() / "KORVEND.STS") << "left";
  std::ofstream(app_dir() / "SALES.CSV") << "a,b\r\n";

  // Send mode: the message, then exit status 2; no work file touched.
  Launch({"/F:SALES.CSV", "/CSV", "/T:X", "/OPT"});
  const std::string box = Find_Window(kMessage_Box);
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(Windows(kMain_Window).empty()) << "the second instance shows no window of its own";
  Key(box, "Return");
  EXPECT_EQ(Exit_Code(), 2);
  EXPECT_EQ(Read(app_dir() / "KORVEND.STS"), "left");
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
  EXPECT_FALSE(fs::exists(app_dir() / "korvend.tmp"));

  // Settings mode runs beside it.
  Launch({"/ENV"});
  const std::string env = Find_Window(kMain_Window);
  ASSERT_FALSE(env.empty());
  Key(env, "Escape");
  EXPECT_EQ(Exit_Code(), 0);
  EXPECT_EQ(Read(app_dir() / "KORVEND.STS"), "left");

  // The system frees the lock of a program that dies.
  kill(first, SIGKILL);
  EXPECT_TRUE(korvend::test::process::Wait_Exit(first, std::chrono::seconds(5)).has_value());
  ender.pid = -1;
  Launch({});
  const std::string next = Find_Window(kMain_Window);
  ASSERT_FALSE(next.empty());
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.STS")) << "deleted at start-up as ever";
  Key(next, "Escape");
  EXPECT_EQ(Exit_Code(), 0);
}

TEST_F(Program_Process, QtOptionsAreTheProgramsCommandLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-reverse"}, std::vector<std::string>{"-style", "Windows"}}) {
    SCOPED_TRACE(args[0]);
    Launch(args);
    const std::string box = Find_Window(kMessage_Box);
    ASSERT_FALSE(box.empty()) << "no message: Qt took the arguments";
    Key(box, "Return");
    EXPECT_EQ(Exit_Code(), 1);
  }
}

TEST_F(Program_Process, SendModeFindsTheFileInAnyLetterCase) {
  std::ofstream(app_dir() / "sales.csv") << "a,b\r\n";
  Launch({"/f:SALES.CSV", "/CSV"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  Key(window, "Escape");
  EXPECT_EQ(Exit_Code(), 3) << "closed without sending";
  EXPECT_TRUE(fs::exists(app_dir() / "sales.csv"));  // the close button keeps the transfer file
}

}  // namespace
