// Runs the simulated Zaurus (tools/zaurus_sim) for one test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace korvend::test {

class Sim_Process {
 public:
  // Starts the simulator with its link in `dir` (as com1 unless the options
  // say otherwise) and waits, at most 5 seconds, until the link is there.
  Sim_Process(const Temp_Dir& dir, std::vector<std::string> options, int port = 1)
      : dir_(dir), log_(dir.File("sim.log")), out_(dir.File("received.bin")) {
    std::vector<std::string> args = {ZAURUS_SIM, "--dir", dir.Path().string(), "--port", std::to_string(port),
                                     "--out",    out_,    "--timeout",         "40"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::filesystem::path link = dir.Path() / ("com" + std::to_string(port));
    std::error_code ec;
    std::filesystem::remove(link, ec);
    started_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0;
         started_ && i < 500 && !std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec));
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ready_ = started_ && std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec));
  }

  ~Sim_Process() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool Ready() const { return ready_; }

  // The exit status, waiting at most `ms`; -1 when it is still running then
  // (it is killed) or did not start.
  int Wait_Exit(int ms) {
    if (!started_) return -1;
    for (int waited = 0; status_ == kRunning; waited += 5) {
      int raw = 0;
      const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        break;
      }
      if (waited >= ms) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }

  // What it printed so far.
  std::string Log() const { return dir_.Read("sim.log"); }
  // What it received (written when it exits).
  std::string Received() const { return dir_.Read("received.bin"); }

 private:
  static constexpr int kRunning = -2;
  const Temp_Dir& dir_;
  std::string log_;
  std::string out_;
  pid_t pid_ = -1;
  bool started_ = false;
  bool ready_ = false;
  int status_ = kRunning;
};

}  // namespace korvend::test
