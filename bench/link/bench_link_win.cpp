// The link benchmark's Windows half, run under Wine by scripts/bench-link.sh:
// one optical transfer of 10 KB with the Windows port layer against the
// simulated Zaurus (a Linux program) paced at 9600 bit/s, reached as COMn.
// The transfer waits as korvend.exe's window does (Qt_Idle on Windows: the
// window's messages and the port's pending read). Prints the measured time
// beside the protocol's own limit, the efficiency, and the simulator's reply
// delays, then the figures' line (paced_optical.h).
//
//   bench_link_win.exe [--keep]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "link/paced_optical.h"
#include "link/port_link_host.h"
#include "link/protocol.h"
#include "link/win_comm_port.h"
#include "link/win_sim_process.h"
#include "link/send_plan.h"
#include "support/temp_dir.h"

namespace {

using namespace korvend;

// The window's side, as korvend.exe's: waits on the messages and the port.
class Bench_Host final : public test::Port_Link_Host {
 public:
  void Process_Events() override {}
  void Idle(int max_ms) override { Win_Comm_Port::Wait_For_Input(max_ms, true); }
};

}  // namespace

int main(int argc, char** argv) {
  const bool keep = argc > 1 && std::string(argv[1]) == "--keep";
  if (const std::string why = test::Sim_Unavailable(); !why.empty()) {
    std::fprintf(stderr, "bench_link_win: %s\n", why.c_str());
    return 2;
  }
  test::Port_Number com;
  if (com.Number() == 0) {
    std::fprintf(stderr, "bench_link_win: no free port number\n");
    return 2;
  }
  test::Temp_Dir dir;
  const std::string content = bench::Optical_Content(bench::kPaced_Optical_Size);
  const std::string work = dir.Write("KORVEND.DOW", content);
  test::Sim_Process sim(dir, {"--method", "opt", "--pace"}, com.Number());
  if (!sim.Ready()) {
    std::fprintf(stderr, "bench_link_win: the simulator did not start\n%s", sim.Log().c_str());
    return 1;
  }

  Win_Comm_Port port;
  Bench_Host host;
  System_Clock clock;
  Reply_Timers timers;
  bool abort_requested = false;
  Send_Plan plan;
  plan.port.number = com.Number();
  plan.method = Send_Method::Optical;
  plan.line_bps = 9600;
  plan.work_file = work;
  Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};

  const auto start = std::chrono::steady_clock::now();
  bool ok = Send_File(ctx) && host.messages.empty();
  const double wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ok = sim.Wait_Exit(10000) == 0 && ok;
  ok = sim.Received() == content + "\x1A\x0D\x0A" && ok;
  const std::string log = sim.Log();

  const bench::Optical_Limit limit = bench::Optical_Limit_For(content.size());
  const double syn = bench::Sim_Median(log, "after SYN");
  const double ack = bench::Sim_Median(log, "after ACK");
  std::printf("Windows port under Wine, at the line's pace, 9600 bit/s, 10 KB optical:\n");
  std::printf("  optical: %s, measured %.0f ms, limit %.0f ms (%zu blocks, %.0f bytes at 11 bits + the 2 s pause), "
              "efficiency %.1f %%\n",
              ok ? "sent whole" : "FAILED", wall_ms, limit.ms, limit.blocks, limit.bytes, limit.ms / wall_ms * 100);
  std::printf("  reply delays (median): after SYN %.2f ms, after ACK %.2f ms\n", syn, ack);
  bench::Print_Optical_Figures("windows", ok, limit.ms / wall_ms * 100, syn, ack);
  if (keep) std::printf("simulator log:\n%s", log.c_str());
  return ok ? 0 : 1;
}
