// The built program as a process, in each run mode, on a virtual X display:
// a copy of the executable in a fresh program directory, a fresh settings
// directory, and keys typed with xdotool as a user would. Every wait is
// bounded; a program that does not end in time is killed and the test fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kDefaultIni =
    "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\n"
    "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\nIR =  0\r\n";
constexpr const char* kMainWindow = "Tessaly QVX \\(Ver1\\.5\\)$";
constexpr const char* kMessageBox = "^Tessaly QVX Ver1\\.5$";

bool On_Path(const char* tool) {
  const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a shell command with a time limit; gives its output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or nothing when the process is still running at the deadline
// (it is killed then).
std::optional<int> Wait_Exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(50ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

class Program_Process : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!On_Path("Xvfb") || !On_Path("xdotool") || !On_Path("timeout")) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
      if (poll(&p, 1, 200) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        number += c;
      }
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
  }

  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      if (!Wait_Exit(xvfb_, 5s)) kill(xvfb_, SIGKILL);
      xvfb_ = -1;
    }
  }

  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "no Xvfb or xdotool here";
    root_ = korvend::test::Make_Temp_Dir("korvend-process");
    fs::create_directories(app_dir());
    fs::create_directories(root_ / "config");
    // A copy of the executable alone: the program directory is its own.
    fs::copy_file(KORVEND_EXE, app_dir() / "korvend");
    fs::permissions(app_dir() / "korvend", fs::perms::owner_all);
  }

  void TearDown() override {
    if (pid_ > 0) Wait_Exit(pid_, 1ms);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path app_dir() const { return root_ / "app"; }
  fs::path ini() const { return root_ / "config" / "korvend" / "KORVEND.INI"; }

  void Launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(app_dir() / "korvend").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
          entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display_);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    pid_ = Spawn(argv, env);
    ASSERT_GT(pid_, 0);
  }

  // The id of the program's window whose title matches `title`, waiting for
  // it to appear.
  std::string Find_Window(const char* title) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string ids = Shell("env DISPLAY=" + display_ + " xdotool search --all --onlyvisible --pid " +
                                    std::to_string(pid_) + " --name '" + title + "'");
      if (!ids.empty()) return ids.substr(0, ids.find('\n'));
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ADD_FAILURE() << "the program ended before its window appeared";
        return {};
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no window " << title;
    return {};
  }

  void Key(const std::string& window, const char* key) {
    Shell("env DISPLAY=" + display_ + " xdotool windowfocus " + window);
    std::this_thread::sleep_for(200ms);
    Shell("env DISPLAY=" + display_ + " xdotool key " + key);
  }

  std::optional<int> Exit_Code() {
    const auto code = Wait_Exit(pid_, 20s);
    pid_ = -1;
    return code;
  }

  static inline pid_t xvfb_ = -1;
  static inline std::string display_;
  fs::path root_;
  pid_t pid_ = -1;
};

TEST_F(Program_Process, InteractiveStartCreatesTheSettingsAndEscCloses) {
  std::ofstream(app_dir() / "KORVEND.STS") << "old";
  std::ofstream(app_dir() / "KORVEND.CLP") << "clip";
  Launch({});
  const std::string window = Find_Window(kMainWindow);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(Read(ini()), kDefaultIni);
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
  const std::string window = Find_Window(kMainWindow);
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
  const std::string window = Find_Window(kMainWindow);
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
  const std::string box = Find_Window(kMessageBox);
  ASSERT_FALSE(box.empty());
  Key(box, "Return");
  EXPECT_EQ(Exit_Code(), 1);
  EXPECT_EQ(Read(ini()), kDefaultIni);
}

TEST_F(Program_Process, SendModeFindsTheFileInAnyLetterCase) {
  std::ofstream(app_dir() / "sales.csv") << "a,b\r\n";
  Launch({"/f:SALES.CSV", "/CSV"});
  const std::string window = Find_Window(kMainWindow);
  ASSERT_FALSE(window.empty());
  Key(window, "Escape");
  EXPECT_EQ(Exit_Code(), 0);
  EXPECT_TRUE(fs::exists(app_dir() / "sales.csv"));  // the close button keeps the transfer file
}

}  // namespace
