// The paced optical transfer of the link benchmark (paced_optical.h) through
// the program's window: the real Main_Window and Program on Qt's offscreen
// platform (or the one QT_QPA_PLATFORM names), the send button's handler
// inside Qt's event loop, the Linux port over a pty to the simulated Zaurus
// paced at 9600 bit/s. Everything the window does during a send runs: the
// send screen, its gauge, counters, lamps and line of time, painted into the
// offscreen backing store.
//
// The work file is the converted text of a small file, its bytes then
// replaced by the core benchmark's 10 KB, so that both benchmarks send the
// same bytes and their efficiencies compare. Prints the measured time beside
// the protocol's own limit, the simulator's reply delays, and a line
// "figures window: ..." in the form of paced_optical.h that
// scripts/bench-link.sh sets beside the core's.
//
//   bench_window_send --sim PATH/zaurus_sim [--dir WORK_DIR] [--rounds N]
//
// Figures, not a pass/fail test; it exits non-zero when the transfer fails
// or the simulator did not receive the bytes sent. Rounds: the best is shown.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "base/files.h"
#include "link/paced_optical.h"
#include "link/posix_comm_port.h"
#include "ui/main_window.h"
#include "window/bench_dialogs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using korvend::bench::Bench_Dialogs;
using namespace korvend;

// The simulated Zaurus as a process, its output in `log`.
struct Sim {
  pid_t pid = -1;
  std::string log;

  bool Start(const std::string& sim, const fs::path& dir) {
    std::vector<std::string> args = {sim,    "--dir",     dir.string(), "--method", "opt", "--pace",
                                     "--timeout", "120", "--out",      (dir / "received.bin").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    log = (dir / "opt.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    const fs::path link = dir / "com1";
    std::error_code ec;
    for (int i = 0; i < 500 && !fs::is_symlink(fs::symlink_status(link, ec)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::is_symlink(fs::symlink_status(link, ec));
  }
  // Its exit status, waited for 10 s at most (then killed: -1).
  int Finish() {
    int raw = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
};

std::string Read_All(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Round {
  bool ok = false;
  double wall_ms = 0;
  double after_syn = -1;
  double after_ack = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  std::string sim;
  fs::path dir;
  int rounds = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sim" && i + 1 < argc) {
      sim = argv[++i];
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      sim.clear();
      break;
    }
  }
  if (sim.empty()) {
    std::fprintf(stderr, "usage: bench_window_send --sim PATH/zaurus_sim [--dir WORK_DIR] [--rounds N]\n");
    return 64;
  }
  const bool own_dir = dir.empty();
  if (own_dir) dir = fs::temp_directory_path() / ("korvend-bench-window-send-" + std::to_string(getpid()));
  dir /= "run";
  const fs::path app_dir = dir / "app";
  const fs::path win_dir = dir / "settings";
  fs::create_directories(app_dir);
  fs::create_directories(win_dir);
  const std::string text = (dir / "bench.txt").string();
  std::ofstream(text, std::ios::binary) << "Paced through the window\r\n";
  {
    // COM1, optical (MODE 1), 9600 bit/s (SPEED 5).
    std::ofstream ini(win_dir / "KORVEND.INI", std::ios::binary);
    ini << "MODE = 1\r\nPORT = 0\r\nSPEED = 5\r\nCHK_FILE = -1\r\nFILE = " << text
        << "\r\nCHK_TITLE = -1\r\nTITLE = BENCH\r\nCHK_CSV = 0\r\nIR = 0\r\n";
  }

  ui::Main_Window window;
  Bench_Dialogs dialogs(true);
  Posix_Comm_Port port(win_dir.string());
  System_Clock clock;
  Program program(window, dialogs, port, clock);
  window.Attach(&program);
  window.Set_End_Handler([](int) {});
  program.Start_Up(app_dir.string(), win_dir.string(), "");
  window.Show_Window();
  const Work_Paths& paths = program.Paths();
  const std::string content = bench::Optical_Content(bench::kPaced_Optical_Size);
  const bench::Optical_Limit limit = bench::Optical_Limit_For(content.size());

  bool all_ok = true;
  Round best;
  QTimer::singleShot(0, &window, [&] {
    for (int r = 0; r < rounds; ++r) {
      Round round;
      dialogs.messages.clear();
      dialogs.picked = text;
      program.cmd_text_Click();
      if (!program.Text_Converted()) {
        std::fprintf(stderr, "the text conversion failed\n");
        all_ok = false;
        break;
      }
      // The core benchmark's bytes in place of the converted text's.
      std::ofstream(paths.send_path, std::ios::binary | std::ios::trunc) << content;
      Sim zaurus;
      if (!zaurus.Start(sim, win_dir)) {
        std::fprintf(stderr, "cannot start %s\n", sim.c_str());
        all_ok = false;
        break;
      }
      QElapsedTimer wall;
      wall.start();
      program.cmd_trans_Click(1);
      round.wall_ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
      const int status = zaurus.Finish();
      const std::string log = Read_All(zaurus.log);
      const std::string received = Read_All(win_dir / "received.bin");
      round.ok = status == 0 && dialogs.messages.empty() && received == content + "\x1A\x0D\x0A";
      if (!round.ok) {
        std::fprintf(stderr, "round %d: simulator status %d, %zu messages, %zu of %zu bytes received\n%s", r + 1,
                     status, dialogs.messages.size(), received.size(), content.size() + 3, log.c_str());
      }
      const auto delays = log.find("reply delays: ");
      if (delays != std::string::npos)
        std::printf("  %s\n", log.substr(delays, log.find('\n', delays) - delays).c_str());
      round.after_syn = bench::Sim_Median(log, "after SYN");
      round.after_ack = bench::Sim_Median(log, "after ACK");
      std::printf("  round %d: %s, measured %.0f ms, efficiency %.1f %%, reply delays (median): after SYN %.2f ms, "
                  "after ACK %.2f ms\n",
                  r + 1, round.ok ? "sent whole" : "FAILED", round.wall_ms, limit.ms / round.wall_ms * 100,
                  round.after_syn, round.after_ack);
      std::fflush(stdout);
      all_ok = all_ok && round.ok;
      if (round.ok && (!best.ok || round.wall_ms < best.wall_ms)) best = round;
      if (!round.ok && !best.ok) best = round;
    }
    QCoreApplication::exit(0);
  });
  std::printf("through the window (%s), optical 10 KB paced at 9600 bit/s: limit %.0f ms (%zu blocks, %.0f bytes at "
              "11 bits + the 2 s pause)\n",
              qgetenv("QT_QPA_PLATFORM").constData(), limit.ms, limit.blocks, limit.bytes);
  std::fflush(stdout);
  QApplication::exec();
  bench::Print_Optical_Figures("window", best.ok, best.wall_ms > 0 ? limit.ms / best.wall_ms * 100 : 0,
                               best.after_syn, best.after_ack);

  std::error_code ec;
  fs::remove_all(own_dir ? dir.parent_path() : dir, ec);
  return all_ok ? 0 : 1;
}
