// Test support: the built program as a process on a virtual X display.
//
// Each test gets a copy of the executable in a fresh program directory and a
// fresh settings directory ($XDG_CONFIG_HOME/korvend); one Xvfb serves the
// whole suite. Keys go to the program's windows with xdotool, as a user would
// type them. Every wait is bounded; a process that does not end in time is
// killed and the test fails.
#pragma once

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
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/x_display.h"

extern char** environ;

namespace korvend::test {

namespace process {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Starts `argv` with exactly the environment `env`; its standard output and
// error go to `log` (or /dev/null).
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& log = "") {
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
    if (!log.empty()) {
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(out, 2);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or nothing when the process is still running at the deadline
// (it is killed then).
inline std::optional<int> Wait_Exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

// The process environment without the variables that say where the display
// and the settings are.
inline std::vector<std::string> Plain_Environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
        entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  return env;
}

}  // namespace process

// One Xvfb for the suite, the windows of the process `pid_` found by title,
// keys typed into them. Knows nothing of which program runs there.
class Windowed_Process_Test : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  static void SetUpTestSuite() {
    if (!x_display::Tools_Present()) return;
    xvfb_ = x_display::Start();
    tools_ = true;
  }

  static void TearDownTestSuite() {
    x_display::Stop(xvfb_);
    tools_ = false;
  }

  const std::string& display() const { return xvfb_.display; }

  // The ids of the program's visible windows whose title matches `title`.
  std::vector<std::string> Windows(const std::string& title) {
    const std::string ids =
        x_display::Xdotool(xvfb_.display, "search --all --onlyvisible --pid " + std::to_string(pid_) + " --name '" +
                                              title + "'");
    std::vector<std::string> out;
    for (std::size_t at = 0; at < ids.size();) {
      const std::size_t end = ids.find('\n', at);
      const std::string id = ids.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!id.empty()) out.push_back(id);
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }

  // The id of a window of the program whose title matches `title` and that
  // is none of `known`, waiting (at most `limit`) for it to appear.
  std::string Find_Window(const std::string& title, const std::set<std::string>& known = {},
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    using namespace std::chrono_literals;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      for (const std::string& id : Windows(title)) {
        if (!known.count(id)) return id;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ADD_FAILURE() << "the program ended before a window " << title << " appeared";
        return {};
      }
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "no window " << title;
    return {};
  }

  // True when no window of the program matching `title` shows for `quiet`.
  bool None_For(const std::string& title, std::chrono::milliseconds quiet) {
    using namespace std::chrono_literals;
    const auto deadline = Clock::now() + quiet;
    while (Clock::now() < deadline) {
      if (!Windows(title).empty()) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  // Waits (at most `limit`) until the window `id` is no longer visible.
  bool Gone(const std::string& id, const std::string& title,
            std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    using namespace std::chrono_literals;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      bool there = false;
      for (const std::string& w : Windows(title)) there = there || w == id;
      if (!there) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  void Key(const std::string& window, const char* key) {
    using namespace std::chrono_literals;
    x_display::Xdotool(xvfb_.display, "windowfocus " + window);
    std::this_thread::sleep_for(200ms);
    x_display::Xdotool(xvfb_.display, std::string("key ") + key);
  }

  // Types `text` into the focused control of `window`: ASCII, and of other
  // letters those the display has keys for (x_display::kLatin_Letters).
  // Any other letter xdotool binds to a spare key for the moment, which a
  // busy program may read as no letter at all.
  void Type(const std::string& window, const std::string& text) {
    using namespace std::chrono_literals;
    x_display::Xdotool(xvfb_.display, "windowfocus " + window);
    std::this_thread::sleep_for(200ms);
    x_display::Xdotool(xvfb_.display, "type --delay 20 '" + text + "'");
  }

  // Picks `path` in the program's file dialog `dialog` (title `title`) as a
  // user does: types it and presses Return; true once the dialog has gone.
  // On a busy machine the dialog may take the keys before it is ready for
  // them (a lost key, an Open button that takes Return only once the typed
  // name has been looked up), so a dialog still there after a few seconds
  // gets the path again, after Qt's "not found" box is closed; three tries.
  bool Pick_File(const std::string& dialog, const std::string& title, const std::string& path) {
    using namespace std::chrono_literals;
    for (int attempt = 0; attempt < 3; ++attempt) {
      Key(dialog, "ctrl+a");
      Type(dialog, path);
      Key(dialog, "Return");
      if (Gone(dialog, title, 5s)) return true;
      for (const std::string& box : Windows(title)) {
        if (box != dialog) Key(box, "Return");
      }
    }
    return false;
  }

  std::optional<int> Exit_Code(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto code = process::Wait_Exit(pid_, limit);
    pid_ = -1;
    return code;
  }

  static inline x_display::Server xvfb_;
  static inline bool tools_ = false;
  pid_t pid_ = -1;
};

#ifdef KORVEND_EXE
// The built program (KORVEND_EXE) as a process on the suite's display.
class Program_Process_Test : public Windowed_Process_Test {
 protected:
  void SetUp() override {
    if (!tools_) GTEST_SKIP() << "no Xvfb, xdotool or timeout here";
    // With the tools there, a display that did not come up is a failure.
    ASSERT_FALSE(xvfb_.display.empty()) << xvfb_.error;
    root_ = temp_.emplace("korvend-process").Path();
    std::filesystem::create_directories(app_dir());
    std::filesystem::create_directories(settings_dir());
    // A copy of the executable alone: the program directory is its own.
    std::filesystem::copy_file(KORVEND_EXE, app_dir() / "korvend");
    std::filesystem::permissions(app_dir() / "korvend", std::filesystem::perms::owner_all);
  }

  void TearDown() override {
    using namespace std::chrono_literals;
    if (pid_ > 0) process::Wait_Exit(pid_, 1ms);
    pid_ = -1;
    // What the program printed tells why a test failed.
    if (HasFailure() && !root_.empty()) {
      const std::string log = process::Read(root_ / "program.log");
      if (!log.empty()) std::fprintf(stderr, "The program on %s printed:\n%s\n", xvfb_.display.c_str(), log.c_str());
    }
    temp_.reset();
  }

  // The program and settings directories lie in `place_` (when a test names
  // one before SetUp), so that the program can run under any directory name.
  std::filesystem::path home() const { return place_.empty() ? root_ : root_ / place_; }
  std::filesystem::path app_dir() const { return home() / "app"; }
  std::filesystem::path settings_dir() const { return home() / "config" / "korvend"; }
  std::filesystem::path ini() const { return settings_dir() / "KORVEND.INI"; }

  void Launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(app_dir() / "korvend").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = process::Plain_Environment();
    // The program's temporary files, and the local socket through which a
    // later start reaches it (ui/instance_link.h), go with the test's folder,
    // also when the test kills the program.
    std::erase_if(env, [](const std::string& entry) { return entry.rfind("TMPDIR=", 0) == 0; });
    env.push_back("TMPDIR=" + root_.string());
    env.push_back("DISPLAY=" + xvfb_.display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_CONFIG_HOME=" + (home() / "config").string());
    pid_ = process::Spawn(argv, env, (root_ / "program.log").string());
    ASSERT_GT(pid_, 0);
  }

  std::optional<Temp_Dir> temp_;
  std::filesystem::path root_;
  std::string place_;
};
#endif

}  // namespace korvend::test
