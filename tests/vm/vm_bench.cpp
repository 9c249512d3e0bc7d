// The paced figures on real serial drivers (make bench-vm): a benchmark, not
// a test; it prints figures and judges none of them.
//
// In one run, against the simulated Zaurus paced at 9600 bit/s:
// - optical, 10 KB: over a pty on the host, through the 16550 in the guest
//   and through QEMU's FTDI adapter in the guest. Each beside the protocol's
//   own limit (paced_optical.h: the bytes both ways at 11 bits, and the
//   2-second pause) as an efficiency, and each device's against the pty's as
//   a ratio (1.000: as fast as the pty), with the simulator's reply delays;
// - cable, 20 KB, the simulator's adapter buffer 256 bytes: over the pty and
//   through the 16550 (QEMU's FTDI ignores XOFF, so its paced cable figure
//   would not be one).
// The guest's times are its own Send_File's (its clock); the pty's are this
// process's, with the same kind of host (Qt_Link_Host) as the guest's.
//
// Exit status 0 once every transfer ran and arrived whole, 1 when the guest
// cannot run here or a transfer failed (its figures then mean nothing).
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/paced_optical.h"
#include "link/posix_comm_port.h"
#include "link/protocol.h"
#include "link/qt_link_host.h"
#include "link/send_plan.h"
#include "link/sim_process.h"
#include "settings/settings.h"
#include "support/temp_dir.h"
#include "vm/vm_content.h"
#include "vm/vm_rig.h"

namespace korvend::test {
namespace {

constexpr std::size_t kOptical_Size = bench::kPaced_Optical_Size;
constexpr std::size_t kCable_Size = 20 * 1024;

// One paced transfer's figures.
struct Paced {
  const char* where = "";
  bool whole = false;
  double ms = 0;           // Send_File's time
  double pause_at_ms = 0;  // from its start to the last progress update
  double start_mono_ms = 0;  // cable: the start, on the host's monotonic clock
  std::string sim_log;
};

class Gauge_Host final : public Qt_Link_Host {
 public:
  void Set_Gauge(int percent) override {
    Qt_Link_Host::Set_Gauge(percent);
    last_gauge = Host_Ms();
  }
  std::int64_t last_gauge = 0;
};

// The transfer over a pty, on this host.
Paced On_Pty(bool optical, const std::vector<std::string>& sim_options) {
  Paced run;
  run.where = "pty (host)";
  const std::size_t size = optical ? kOptical_Size : kCable_Size;
  const std::string content = Vm_Content(optical, size);
  Temp_Dir dir("korvend-vm-bench");
  Sim_Process sim(dir, sim_options);
  if (!sim.Ready()) {
    run.sim_log = sim.Log();
    return run;
  }
  Posix_Comm_Port port(dir.Path().string());
  Gauge_Host host;
  System_Clock clock;
  Reply_Timers timers;
  bool abort_requested = false;
  Send_Plan plan;
  plan.port.number = 1;
  plan.method = optical ? Send_Method::Optical : Send_Method::Cable;
  plan.line_bps = optical ? kOptical_Bps : Speed_Bps(5);  // as the guest's speed=5
  plan.work_file = dir.Write("KORVEND.DOW", content);
  Link_Ctx ctx{port, host, clock, timers, abort_requested, plan};
  const std::int64_t start = Host_Ms();
  const bool ok = Send_File(ctx);
  run.ms = static_cast<double>(Host_Ms() - start);
  run.pause_at_ms = static_cast<double>(host.last_gauge - start);
  run.start_mono_ms = static_cast<double>(start);
  const int status = sim.Wait_Exit(15000);
  const std::string expected = optical ? content + "\x1A\x0D\x0A" : content;
  run.whole = ok && status == 0 && sim.Received() == expected;
  run.sim_log = sim.Log();
  return run;
}

// The transfer through `device` in the guest.
Paced In_Guest(Guest& guest, Device device, bool optical, const std::vector<std::string>& sim_options,
               int trigger = 0) {
  Paced run;
  run.where = device == Device::Uart ? (trigger == 1 ? "16550 trig 1" : "16550 (VM)") : "FTDI (VM)";
  const std::size_t size = optical ? kOptical_Size : kCable_Size;
  const auto end = Simulator_End(sim_options);
  const Outcome out = Run_Case(guest, device,
                               std::string(optical ? "method=opt" : "method=cable") + " size=" +
                                   std::to_string(size) + " speed=5" +
                                   (trigger > 0 ? " trig=" + std::to_string(trigger) : std::string()),
                               *end);
  const std::string content = Vm_Content(optical, size);
  const std::string expected = optical ? content + "\x1A\x0D\x0A" : content;
  run.whole = out.ran && out.failure.empty() && out.End("ok") == 1 && out.sim_status == 0 &&
              out.received == expected;
  run.ms = static_cast<double>(out.End("ms"));
  run.pause_at_ms = static_cast<double>(out.End("pause_at_ms"));
  // The guest said "start" a moment after its Send_File began; near enough
  // for where the last line crossed (the simulator's monotonic clock is the host's).
  run.start_mono_ms = static_cast<double>(out.host_start);
  run.sim_log = out.sim_log + out.failure;
  return run;
}

double Efficiency(double limit_ms, const Paced& run) { return run.ms > 0 ? limit_ms / run.ms * 100 : 0; }

void Print_Optical(const std::vector<Paced>& runs) {
  const bench::Optical_Limit limit = bench::Optical_Limit_For(kOptical_Size);
  std::printf("\noptical, 10 KB, paced at 9600 bit/s (limit %.0f ms: %zu blocks, %.0f bytes at 11 bits + the 2 s "
              "pause)\n",
              limit.ms, limit.blocks, limit.bytes);
  std::printf("  %-36s", "");
  for (const auto& r : runs) std::printf("  %-12s", r.where);
  std::printf("\n  %-36s", "sent");
  for (const auto& r : runs) std::printf("  %-12s", r.whole ? "whole" : "FAILED");
  std::printf("\n  %-36s", "Send_File (ms)");
  for (const auto& r : runs) std::printf("  %-12.0f", r.ms);
  std::printf("\n  %-36s", "efficiency (of the line's own time)");
  for (const auto& r : runs) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", Efficiency(limit.ms, r));
    std::printf("  %-12s", text);
  }
  std::printf("\n  %-36s", "against the pty (ratio)");
  for (const auto& r : runs) std::printf("  %-12.3f", runs.front().ms / r.ms);
  std::printf("\n  %-36s", "reply delay after SYN (median ms)");
  for (const auto& r : runs) std::printf("  %-12.2f", bench::Sim_Median(r.sim_log, "after SYN"));
  std::printf("\n  %-36s", "reply delay after ACK (median ms)");
  for (const auto& r : runs) std::printf("  %-12.2f", bench::Sim_Median(r.sim_log, "after ACK"));
  std::printf("\n");
  for (const auto& r : runs)
    std::printf("figures optical %s: sent=%s ms=%.0f efficiency=%.1f ratio=%.3f\n", r.where,
                r.whole ? "whole" : "FAILED", r.ms, Efficiency(limit.ms, r), runs.front().ms / r.ms);
}

// The cable's limit: the stream's bits at 10 a byte plus the 2-second pause,
// less the part of the pause in which the line still carried the last lines
// (the simulator tells when the last line had crossed). The measured time
// runs until the end mark has crossed when that is after Send_File's end.
double Cable_Ms(const Paced& r) {
  const std::string said = "the end mark at ";
  const auto at = r.sim_log.find(said);
  const double end_mark = at == std::string::npos ? 0 : std::atof(r.sim_log.c_str() + at + said.size());
  return std::max(r.ms, end_mark - r.start_mono_ms);
}

void Print_Cable(const std::vector<Paced>& runs) {
  std::printf("\ncable, 20 KB, paced at 9600 bit/s, the adapter's buffer 256 bytes\n");
  const double stream_ms = static_cast<double>(kCable_Size + 2) * 10 / 9600 * 1000;
  for (const auto& r : runs) {
    const std::string said = "the last line had crossed the line at ";
    const auto at = r.sim_log.find(said);
    const double crossed = at == std::string::npos ? 0 : std::atof(r.sim_log.c_str() + at + said.size());
    const double overlap = std::clamp(crossed - (r.start_mono_ms + r.pause_at_ms), 0.0, 2000.0);
    const double limit = stream_ms + 2000 - overlap;
    std::printf("  %-12s %s, measured %.0f ms (Send_File %.0f ms), limit %.0f ms (%.0f ms of the pause "
                "overlapped), efficiency %.1f %%, against the pty %.3f\n",
                r.where, r.whole ? "sent whole" : "FAILED", Cable_Ms(r), r.ms, limit, overlap,
                limit / Cable_Ms(r) * 100, Cable_Ms(runs.front()) / Cable_Ms(r));
  }
}

int Main() {
  std::string why;
  Guest* guest = Shared_Guest(why);
  if (!guest) {
    std::fprintf(stderr, "bench-vm: the guest cannot run: %s\n", why.c_str());
    return 1;
  }
  const std::vector<std::string> optical_sim = {"--method", "opt", "--pace"};
  const std::vector<std::string> cable_sim = {"--method", "cable", "--pace", "--hold", "256"};
  // The 16550 at the kernel's receive trigger (8 bytes) and at 1 byte.
  std::vector<Paced> optical = {On_Pty(true, optical_sim), In_Guest(*guest, Device::Uart, true, optical_sim),
                                In_Guest(*guest, Device::Uart, true, optical_sim, 1),
                                In_Guest(*guest, Device::Usb, true, optical_sim)};
  Print_Optical(optical);
  std::vector<Paced> cable = {On_Pty(false, cable_sim), In_Guest(*guest, Device::Uart, false, cable_sim)};
  Print_Cable(cable);
  bool all_whole = true;
  for (const auto* runs : {&optical, &cable}) {
    for (const auto& r : *runs) {
      if (!r.whole) {
        all_whole = false;
        std::fprintf(stderr, "bench-vm: %s did not arrive whole:\n%s\n", r.where, r.sim_log.c_str());
      }
    }
  }
  return all_whole ? 0 : 1;
}

}  // namespace
}  // namespace korvend::test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return korvend::test::Main();
}
