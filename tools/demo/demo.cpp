// korvend_demo: a trial of Korvend without a Zaurus (make demo).
//
//   korvend_demo --program PATH/korvend --sim PATH/zaurus_sim [--pace] [--keep]
//
// Everything happens in a throwaway directory: a copy of the program with a
// sample CSV file beside it, and a settings directory of its own (the user's
// own settings are not touched) in which COM1 is the simulated Zaurus on a
// pseudo-terminal. The settings start with the optical method, COM1 and the
// sample as a fixed CSV transfer file.
//
// With a display the window opens: every transfer prints what the Zaurus
// received; the simulator follows the method saved in the settings; closing
// the window ends the trial. Without a display the program runs under Xvfb,
// the send button is pressed for the user (xdotool), and the trial ends once
// the data has arrived. --pace runs the simulated line at its real speed.
//
// Every wait is bounded; only the processes started here are stopped, by
// their ids.
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/x_display.h"

namespace {

namespace x_display = korvend::x_display;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool Write(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
  return out.good();
}

// UTF-8 text as Shift-JIS (code page 932), as a spreadsheet saves it.
std::string Cp932(const std::string& utf8) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string in = utf8;
  std::string out(in.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size();
  std::size_t room = out.size();
  ::iconv(cd, &src, &left, &dst, &room);
  ::iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

// Starts `argv`; standard output and error go to `log` (or stay), input from
// /dev/null. `env` entries are added to this process's environment.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
  const int devnull = ::open("/dev/null", O_RDWR);
  ::dup2(devnull, 0);
  if (!log.empty()) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// The exit status when `pid` has ended, else -1.
int Ended(pid_t pid) {
  int raw = 0;
  if (pid <= 0 || ::waitpid(pid, &raw, WNOHANG) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + 3s;
  while (Ended(pid) < 0 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  if (Ended(pid) < 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid = -1;
}


struct Trial {
  fs::path root;
  fs::path app;
  fs::path config;
  fs::path settings;
  std::string sim;
  bool pace = false;
  pid_t sim_pid = -1;
  int transfers = 0;
  int arrived = 0;
  std::string sim_method;

  // The method saved in the settings: "cable" or "opt".
  std::string Saved_Method() const {
    const std::string ini = Read(settings / "KORVEND.INI");
    const auto at = ini.find("MODE");
    if (at == std::string::npos) return "opt";
    const auto end = ini.find('\n', at);
    const std::string line = ini.substr(at, end - at);
    return line.find('0') != std::string::npos && line.find('1') == std::string::npos ? "cable" : "opt";
  }

  fs::path Log() const { return root / ("sim-" + std::to_string(transfers) + ".log"); }

  void Start_Sim() {
    ++transfers;
    sim_method = Saved_Method();
    std::vector<std::string> argv = {sim,    "--dir",  settings.string(), "--port", "1", "--method", sim_method,
                                     "--out", (root / ("received-" + std::to_string(transfers) + ".bin")).string(),
                                     "--timeout", "3600", "--show"};
    if (pace) {
      argv.push_back("--pace");
      if (sim_method == "cable") argv.insert(argv.end(), {"--hold", "256"});
    }
    sim_pid = Spawn(argv, {}, Log().string());
    std::error_code ec;
    for (int i = 0; i < 250 && !fs::is_symlink(fs::symlink_status(settings / "com1", ec)); ++i) {
      std::this_thread::sleep_for(20ms);
    }
  }

  // One look at the simulator: prints what arrived and starts the next one
  // when it has ended; restarts it when the saved method changed.
  void Poll() {
    const int status = Ended(sim_pid);
    if (status < 0) {
      if (Saved_Method() != sim_method) {
        Stop(sim_pid);
        Start_Sim();
      }
      return;
    }
    sim_pid = -1;
    const std::string log = Read(Log());
    const auto shown = log.find("\n== The simulated Zaurus received");
    if (status == 0 && shown != std::string::npos) {
      std::fputs(log.substr(shown).c_str(), stdout);
      ++arrived;
    } else if (status != 0) {
      const auto last = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
      std::printf("== The simulated Zaurus: %s", log.substr(last == std::string::npos ? 0 : last + 1).c_str());
    }
    std::fflush(stdout);
    Start_Sim();
  }
};

// Waits (bounded) until `done` or a stop, looking at the simulator meanwhile.
template <class Done>
bool Wait_For(Trial& trial, std::chrono::milliseconds limit, Done done) {
  const auto deadline = Clock::now() + limit;
  while (!g_stop && Clock::now() < deadline) {
    trial.Poll();
    if (done()) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

int Usage() {
  std::fprintf(stderr, "usage: korvend_demo --program PATH/korvend --sim PATH/zaurus_sim [--pace] [--keep]\n");
  return 64;
}

// The command line.
struct Demo_Options {
  std::string program;
  std::string sim;
  bool pace = false;
  bool keep = false;
};

// The options, or false for bad usage.
bool Parse_Args(int argc, char** argv, Demo_Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--program" && i + 1 < argc) {
      o.program = argv[++i];
    } else if (arg == "--sim" && i + 1 < argc) {
      o.sim = argv[++i];
    } else if (arg == "--pace") {
      o.pace = true;
    } else if (arg == "--keep") {
      o.keep = true;
    } else {
      return false;
    }
  }
  return !o.program.empty() && !o.sim.empty();
}

// The throwaway directory: the program with the sample beside it, and the
// settings that send it; from then on a signal ends the trial (cleanly);
// the simulator started on COM1. False (told) when the directory cannot be
// made.
bool Set_Up(Trial& trial, const std::string& program) {
  std::string tmp = (fs::temp_directory_path() / "korvend-demo.XXXXXX").string();
  if (!::mkdtemp(tmp.data())) {
    std::perror("mkdtemp");
    return false;
  }
  trial.root = tmp;
  trial.app = trial.root / "app";
  trial.config = trial.root / "config";
  trial.settings = trial.config / "korvend";
  fs::create_directories(trial.app);
  fs::create_directories(trial.settings);
  fs::copy_file(program, trial.app / "korvend");
  fs::permissions(trial.app / "korvend", fs::perms::owner_all);

  // The sample: a small price list.
  const fs::path sample = trial.app / "sample.csv";
  Write(sample, Cp932("品名,数量,単価,産地\r\nりんご,12,98,青森\r\nみかん,30,25,愛媛\r\n"
                      "ぶどう,5,480,山梨\r\nもも,8,350,福島\r\n"));
  Write(trial.settings / "KORVEND.INI",
        Cp932("MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = " + sample.string() +
              "\r\nCHK_TITLE = -1\r\nTITLE = 果物の価格表\r\nCHK_CSV = -1\r\nIR =  0\r\n"));

  ::signal(SIGINT, [](int) { g_stop = 1; });
  ::signal(SIGTERM, [](int) { g_stop = 1; });

  std::printf("Korvend trial without a Zaurus, in %s\n", trial.root.c_str());
  std::printf("  program:   %s (with sample.csv beside it)\n", (trial.app / "korvend").c_str());
  std::printf("  settings:  %s (optical method, COM1, the sample as CSV)\n",
              (trial.settings / "KORVEND.INI").c_str());
  std::printf("  COM1:      %s -> the simulated Zaurus%s\n", (trial.settings / "com1").c_str(),
              trial.pace ? ", at the line's real pace" : "");
  trial.Start_Sim();
  return true;
}

std::string Config_Env(const Trial& trial) { return "XDG_CONFIG_HOME=" + trial.config.string(); }
std::string Program(const Trial& trial) { return (trial.app / "korvend").string(); }

// On the user's display: the window is the user's until it is closed.
int Run_On_Desktop(Trial& trial) {
  std::printf("Press 送信開始 (Enter) in the window to send; close the window to end.\n");
  pid_t korvend = Spawn({Program(trial)}, {Config_Env(trial)}, "");
  Wait_For(trial, std::chrono::hours(24), [&] { return Ended(korvend) >= 0; });
  if (Ended(korvend) < 0) Stop(korvend);
  return 0;
}

// Under Xvfb: the send button pressed for the user, then the window closed
// once the data has arrived. 0 when it did.
int Run_Under_Xvfb(Trial& trial) {
  std::printf("No display: running the program under Xvfb and pressing 送信開始 for you.\n");
  x_display::Server xvfb = x_display::Start();
  const std::string display = xvfb.display;
  int result = 0;
  if (display.empty()) {
    std::fprintf(stderr, "Xvfb did not start: %s.\n", xvfb.error.c_str());
    result = 1;
  } else {
    pid_t korvend = Spawn({Program(trial)}, {Config_Env(trial), "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"},
                          "/dev/null");
    std::string window;
    Wait_For(trial, 20s, [&] {
      const std::string ids =
          x_display::Xdotool(display, "search --all --onlyvisible --pid " + std::to_string(korvend) +
                                          " --name 'Tessaly QVX \\(Ver1\\.5\\)$'");
      window = ids.substr(0, ids.find('\n'));
      return !window.empty();
    });
    if (window.empty()) {
      std::fprintf(stderr, "The window did not appear.\n");
      result = 1;
    } else {
      x_display::Xdotool(display, "windowfocus " + window + " key Return");
      if (!Wait_For(trial, trial.pace ? 120s : 30s, [&] { return trial.arrived > 0; })) {
        std::fprintf(stderr, "Nothing arrived at the simulated Zaurus.\n");
        result = 1;
      }
      std::this_thread::sleep_for(500ms);
      x_display::Xdotool(display, "windowfocus " + window + " key Escape");
      const auto deadline = Clock::now() + 5s;
      while (Ended(korvend) < 0 && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
    }
    Stop(korvend);
    if (result == 0) std::printf("The trial is over; its directory is removed.\n");
  }
  x_display::Stop(xvfb);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Demo_Options options;
  if (!Parse_Args(argc, argv, options)) return Usage();
  for (const std::string& f : {options.program, options.sim}) {
    if (::access(f.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "Not built yet: %s (run: make build)\n", f.c_str());
      return 1;
    }
  }
  Trial trial;
  trial.sim = fs::absolute(options.sim).string();
  trial.pace = options.pace;

  if (!Set_Up(trial, options.program)) return 1;

  int result = 0;
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    result = Run_On_Desktop(trial);
  } else if (!x_display::Tools_Present()) {
    std::fprintf(stderr, "No display and no Xvfb or xdotool: start the demo on a desktop (make deps installs them).\n");
    result = 1;
  } else {
    result = Run_Under_Xvfb(trial);
  }
  Stop(trial.sim_pid);
  std::error_code ec;
  if (!options.keep) fs::remove_all(trial.root, ec);
  return g_stop ? 130 : result;
}
