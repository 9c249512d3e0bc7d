// The link benchmark, over a pty to the simulated Zaurus with the real port
// layer, in two parts.
//
// The program's own cost: one optical transfer of 256 KB and one cable
// transfer of 1 MB, the simulator answering at once. Prints the time per
// 512-byte block and the stream throughput (the fixed 2-second pauses left
// out), beside what a 9600 bit/s line needs for the same bytes.
//
// At the line's pace: one optical transfer of 10 KB and one cable transfer of
// 20 KB, the simulator paced at 9600 bit/s. Prints the measured time beside the
// protocol's own limit: the bytes that must cross the line at its rate
// (requests, replies, headers, frames, end marks; 11 bits a byte with odd
// parity, 10 without) plus the fixed 2-second pause, and their ratio as the
// efficiency. A pty has no output-queue count, so on the cable the program
// takes the bytes still on their way for sent. The simulator models the
// adapter's small buffer (XOFF at 256 waiting bytes, XON at 64), and tells
// when the last line and the end mark crossed: the limit lets the 2-second
// pause begin while the line still carries the last lines, counting that
// time once, and the cable's measured time runs until the end mark has
// crossed when that is after the program has finished. For the optical
// transfer it also prints the simulator's reply delays (from its SYN to the
// frame, from its ACK to the next request: the medians), and a line of
// figures that scripts/bench-link.sh sets beside those of the Windows port
// under Wine (bench_link_win, the same transfer: paced_optical.h).
//
//   bench_link --sim PATH/zaurus_sim [--dir WORK_DIR] [--keep] [--paced-only | --cost-only]
//
// Wall time includes the simulator's replies (another process on the same
// machine); CPU time is this process's own work alone.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "link/paced_optical.h"
#include "link/protocol.h"
#include "link/posix_comm_port.h"
#include "link/qt_idle.h"
#include "link/send_plan.h"

extern char** environ;

namespace {

using namespace korvend;

// The window's side, as the window does it: pending Qt events every 2 ms at
// most, waits handed to Qt's event loop.
class Bench_Host final : public Link_Host {
 public:
  void Process_Events() override {
    if (!since_.isValid() || since_.elapsed() >= 2) {
      QCoreApplication::processEvents();
      since_.start();
    }
  }
  void Idle(int max_ms) override { Qt_Idle(max_ms); }
  void Show_Message(const std::string& text) override { messages.push_back(text); }
  void Set_Gauge(int) override { last_gauge = std::chrono::steady_clock::now(); }
  void Set_Size_Text(const std::string&) override {}
  void Set_Sent_Text(const std::string&) override {}
  void Set_Lamp(Lamp, bool) override {}
  void Show_Label(Link_Label, bool) override {}
  std::vector<std::string> messages;
  // The last progress update: on the cable, the moment the pause begins.
  std::chrono::steady_clock::time_point last_gauge;

 private:
  QElapsedTimer since_;
};

double Cpu_Ms() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000.0 +
         (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000.0;
}

struct Run {
  std::string log;  // the simulator's
  std::int64_t start_ms = 0;       // on the monotonic clock
  std::int64_t last_gauge_ms = 0;  // on the monotonic clock
  bool ok = false;
  double wall_ms = 0;
  double cpu_ms = 0;
  int sim_status = -1;
};

// One transfer of `content` by `method` against a simulator started with `sim_args`.
Run Transfer(const std::string& sim, const std::filesystem::path& dir, const std::string& content,
             const char* method, const char* sim_method, const std::vector<std::string>& sim_extra = {}) {
  Run run;
  const std::string work = (dir / "KORVEND.DOW").string();
  std::ofstream(work, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  const std::filesystem::path link = dir / "com1";
  std::error_code ec;
  std::filesystem::remove(link, ec);

  std::vector<std::string> args = {
      sim,       "--dir",     dir.string(), "--method", sim_method,
      "--quiet", "--timeout", "120",        "--out",    (dir / "received.bin").string()};
  args.insert(args.end(), sim_extra.begin(), sim_extra.end());
  if (!sim_extra.empty()) args.erase(args.begin() + 5);  // paced: the whole log, kept with --keep
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (dir / (std::string(sim_method) + ".log")).string();
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", sim.c_str());
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  for (int i = 0; i < 500 && !std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  Posix_Comm_Port port(dir.string());
  Bench_Host host;
  System_Clock clock;
  Reply_Timers timers;
  bool abort_requested = false;
  Send_Plan plan;
  plan.port.number = 1;
  plan.method = std::string(method) == "OPT" ? Send_Method::Optical : Send_Method::Cable;
  plan.line_bps = 9600;
  plan.work_file = work;
  Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};

  run.start_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  const double cpu0 = Cpu_Ms();
  QElapsedTimer wall;
  wall.start();
  run.ok = Send_File(ctx) && host.messages.empty();
  run.wall_ms = static_cast<double>(wall.nsecsElapsed()) / 1e6;
  run.cpu_ms = Cpu_Ms() - cpu0;
  run.last_gauge_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(host.last_gauge.time_since_epoch()).count();

  int raw = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      run.sim_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (run.sim_status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::ifstream log_in(log, std::ios::binary);
  run.log.assign(std::istreambuf_iterator<char>(log_in), std::istreambuf_iterator<char>());
  std::ifstream in(dir / "received.bin", std::ios::binary);
  const std::string received((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string expected = std::string(method) == "OPT" ? content + "\x1A\x0D\x0A" : content;
  if (received != expected) {
    std::fprintf(stderr, "%s: the simulator received %zu bytes, not the %zu sent\n", method, received.size(),
                 expected.size());
    run.ok = false;
  }
  return run;
}

// The line's time for `bytes` at 9600 bit/s, `bits` a byte.
double Line_Ms(double bytes, double bits) { return bytes * bits / 9600 * 1000; }

void Print_Paced(const char* what, const Run& run, double limit_ms, const char* limit_text) {
  std::printf("  %s: %s, measured %.0f ms, limit %.0f ms (%s), efficiency %.1f %%\n", what,
              run.ok && run.sim_status == 0 ? "sent whole" : "FAILED", run.wall_ms, limit_ms, limit_text,
              limit_ms / run.wall_ms * 100);
}

// One optical transfer of 10 KB and one cable transfer of 20 KB against the
// simulator paced at 9600 bit/s; true when both arrived whole.
bool Paced(const std::string& sim, const std::filesystem::path& dir) {
  constexpr std::size_t kSize = 20 * 1024;
  constexpr double kPause = 2000;
  constexpr long kHold = 256;  // the adapter's buffer, in the simulator
  std::printf("at the line's pace, 9600 bit/s, 10 KB optical, 20 KB cable:\n");

  const std::string optical = bench::Optical_Content(bench::kPaced_Optical_Size);
  const Run opt = Transfer(sim, dir, optical, "OPT", "opt", {"--pace"});
  const bench::Optical_Limit limit = bench::Optical_Limit_For(optical.size());
  char text[200];
  std::snprintf(text, sizeof text, "%zu blocks, %.0f bytes at 11 bits + the 2 s pause", limit.blocks, limit.bytes);
  Print_Paced("optical", opt, limit.ms, text);
  const double syn = bench::Sim_Median(opt.log, "after SYN");
  const double ack = bench::Sim_Median(opt.log, "after ACK");
  std::printf("  reply delays (median): after SYN %.2f ms, after ACK %.2f ms\n", syn, ack);
  bench::Print_Optical_Figures("linux", opt.ok && opt.sim_status == 0, limit.ms / opt.wall_ms * 100, syn, ack);

  std::string cable;
  for (int i = 0; cable.size() < kSize; ++i) {
    std::string line(78, static_cast<char>('A' + i % 26));
    line[0] = static_cast<char>('0' + i % 10);
    cable += line + "\r\n";
  }
  cable.resize(kSize - 2);
  cable += "\r\n";
  const Run str = Transfer(sim, dir, cable, "OP15", "cable", {"--pace", "--hold", std::to_string(kHold)});
  const double stream = static_cast<double>(cable.size() + 2);  // the lines and 1A 00
  // The pause begins with the last progress update, after the last line
  // has left the program. The bytes still on their way then cross during the
  // pause; that time counts once. The simulator tells when the last line had
  // crossed.
  const std::string said = "the last line had crossed the line at ";
  const auto at = str.log.find(said);
  const char* figures = at == std::string::npos ? "" : str.log.c_str() + at + said.size();
  const double crossed_ms = std::atof(figures);
  const char* end_mark = std::strstr(figures, "the end mark at ");
  const double end_mark_ms = end_mark ? std::atof(end_mark + 16) : 0;
  const double overlap =
      at == std::string::npos ? 0 : std::clamp(crossed_ms - static_cast<double>(str.last_gauge_ms), 0.0, kPause);
  // The transfer is over for the Zaurus once the end mark has crossed, even
  // when the program has closed the port before.
  Run felt = str;
  if (end_mark_ms > 0) felt.wall_ms = std::max(str.wall_ms, end_mark_ms - static_cast<double>(str.start_ms));
  std::snprintf(text, sizeof text,
                "%.0f bytes at 10 bits + the 2 s pause, less the %.0f ms in which the line still carried the "
                "lines during the pause",
                stream, overlap);
  Print_Paced("cable", felt, Line_Ms(stream, 10) + kPause - overlap, text);
  if (at == std::string::npos) std::printf("  (the simulator did not say what was on its way)\n");
  return opt.ok && str.ok && opt.sim_status == 0 && str.sim_status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string sim;
  std::filesystem::path dir;
  bool keep = false;
  bool cost = true;
  bool paced = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sim" && i + 1 < argc) {
      sim = argv[++i];
    } else if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--paced-only") {
      cost = false;
    } else if (arg == "--cost-only") {
      paced = false;
    } else {
      std::fprintf(stderr, "usage: bench_link --sim PATH/zaurus_sim [--dir WORK_DIR] [--keep] [--paced-only | --cost-only]\n");
      return 64;
    }
  }
  if (sim.empty()) {
    std::fprintf(stderr, "usage: bench_link --sim PATH/zaurus_sim [--dir WORK_DIR] [--keep] [--paced-only | --cost-only]\n");
    return 64;
  }
  if (dir.empty())
    dir = std::filesystem::temp_directory_path() / ("korvend-bench-link-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  constexpr double kPause_Ms = 2000;
  constexpr double kBits_Per_Byte = 11;  // start, 8 data, parity, stop
  constexpr double kLine_Bps = 9600;
  bool ok = true;

  if (cost) {

    // Optical: 256 KB.
    std::string optical(256 * 1024, '\0');
    for (std::size_t i = 0; i < optical.size(); ++i) optical[i] = static_cast<char>((i * 31 + i / 509) & 0xFF);
    const Run opt = Transfer(sim, dir, optical, "OPT", "opt");
    const std::size_t sent = optical.size() + 3;
    const double blocks = static_cast<double>(sent / 512 + 1);
    // Per block on the line: LINK_ENQ, LINK_DATA, the frame (9 + 512), and the two 3-byte replies.
    const double line_block_ms = (7 + 7 + 9 + 512 + 3 + 3) * kBits_Per_Byte / kLine_Bps * 1000;
    const double own_block_ms = (opt.wall_ms - kPause_Ms) / blocks;
    std::printf("optical, 256 KB (%.0f blocks of 512 bytes): %s\n", blocks, opt.ok ? "sent whole" : "FAILED");
    std::printf("  wall time %.0f ms, without the 2 s pause %.0f ms\n", opt.wall_ms, opt.wall_ms - kPause_Ms);
    std::printf("  per block: %.3f ms wall (with the simulator's replies), %.3f ms CPU of the program\n",
                own_block_ms, opt.cpu_ms / blocks);
    std::printf(
        "  a 9600 bit/s line needs %.0f ms per block: the program's own cost is %.3f%% of it (goal < 1%%)\n",
        line_block_ms, own_block_ms / line_block_ms * 100);

    // Cable: 1 MB of 80-byte lines.
    std::string cable;
    cable.reserve(1024 * 1024);
    for (int i = 0; cable.size() + 80 <= 1024 * 1024; ++i) {
      std::string line(78, static_cast<char>('A' + i % 26));
      line[0] = static_cast<char>('0' + i % 10);
      cable += line + "\r\n";
    }
    const Run str = Transfer(sim, dir, cable, "OP15", "cable");
    const double stream_ms = str.wall_ms - kPause_Ms;
    const double kb_per_s = static_cast<double>(cable.size()) / 1024 / (stream_ms / 1000);
    const double line_kb_per_s = kLine_Bps / 10 / 1024;  // no parity on the cable: 10 bits a byte
    std::printf("cable, %.2f MB of 80-byte lines: %s\n", static_cast<double>(cable.size()) / 1048576,
                str.ok ? "sent whole" : "FAILED");
    std::printf("  wall time %.0f ms, without the 2 s pause %.0f ms; CPU %.0f ms\n", str.wall_ms, stream_ms,
                str.cpu_ms);
    std::printf("  stream: %.0f KB/s (CPU alone: %.0f KB/s); a 9600 bit/s line carries %.2f KB/s,\n", kb_per_s,
                static_cast<double>(cable.size()) / 1024 / (str.cpu_ms / 1000), line_kb_per_s);
    std::printf("  so the program's own cost is %.3f%% of the line's time (goal: over 100 KB/s, < 1%%)\n",
                line_kb_per_s / kb_per_s * 100);
    ok = ok && opt.ok && str.ok && opt.sim_status == 0 && str.sim_status == 0;
  }

  if (paced) ok = Paced(sim, dir) && ok;

  if (!keep) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  } else {
    std::printf("work files and simulator logs kept in %s\n", dir.c_str());
  }
  return ok ? 0 : 1;
}
