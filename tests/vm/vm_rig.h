// The host side of the VM cases (vm_test.cpp) and of the VM benchmark
// (vm_bench.cpp): boots the small QEMU guest once, and runs cases on it one
// after the other. The guest (vm_guest.cpp) sends with the link's own code
// over the kernel's 8250 driver on QEMU's 16550 (/dev/ttyS1) and over
// ftdi_sio on QEMU's FTDI adapter (/dev/ttyUSB0).
//
// The guest's console (its ttyS0) is the control line: the host sends it a
// case, and it answers with "@@ " lines (vm_guest.cpp lists them). Per case a
// Far_End stands at the other end of the device under test: the simulated
// Zaurus on a pty (`-chardev serial` opened on the pty, so that the guest's
// speed and parity reach the simulator's line check), a socket that the
// host reads itself and stops reading (so that the emulator stops with the
// guest's driver holding output), or a telnet-mode socket through which a
// break can be sent (QEMU turns the telnet command FF F3 into a break on the
// 16550). The 16550's
// chardev is switched to the far end (`chardev-change`); the USB adapter,
// whose chardev cannot be switched, is plugged in for the case
// (`chardev-add`, `device_add`) and pulled out after it, or during it for an
// unplug case (`device_del`). One boot for all cases keeps them from
// competing for the machine and costs one boot of a few seconds.
//
// Failures. The guest needs qemu-system-x86_64 and the image that
// scripts/vm-image.sh makes; without either Shared_Guest fails with the
// reason (the cases then fail: a machine that cannot run them never passes
// them). A case that leaves the guest stuck (no end within 2 minutes) stops
// the guest, and every later case fails at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace korvend::test {

std::int64_t Host_Ms();
void Sleep_Ms(int ms);

enum class Device { Uart, Usb };
const char* Dev_Path(Device d);
const char* Dev_Name(Device d);

class Guest;

// A line event the guest's port raised.
struct Guest_Event {
  int code = 0;
  long long guest_ms = 0;  // since the start of Send_File, the guest's clock
  std::int64_t host_ms = 0;  // when the host read it
};

// What one case gave.
struct Outcome {
  bool ran = false;
  std::string failure;                        // why the case itself could not run
  std::map<std::string, long long> end;       // the guest's end figures
  std::vector<std::string> lines;             // the device settings the guest read
  std::vector<std::string> messages;          // CP932
  std::vector<Guest_Event> events;            // line events, in order
  std::int64_t host_start = 0, host_end = 0;  // when the guest said start and end
  std::int64_t unplug_host = -1;              // when device_del was sent
  std::int64_t unplug_done_host = -1;         // when QEMU answered it
  std::int64_t first_message_host = -1;       // when the guest said its first message
  int sim_status = -1;                        // the simulator's exit status (-1: none)
  std::string received;                       // what the far end received
  std::string sim_log;                        // the far end's log
  std::int64_t mark_host = -1;                // when the far end did its thing (a break)
  long long End(const std::string& key) const {
    const auto it = end.find(key);
    return it == end.end() ? -999999 : it->second;
  }
  bool Log_Has(const std::string& text) const { return sim_log.find(text) != std::string::npos; }
};

// What stands at the other end of the device for one case.
class Far_End {
 public:
  virtual ~Far_End() = default;
  // Ready to be attached; false with the reason in `why`.
  virtual bool Ready(std::string& why) = 0;
  // The chardev for QEMU: its backend ("serial", "socket") and its options
  // after the id ("path=...").
  virtual std::string Backend() const = 0;
  virtual std::string Options() const = 0;
  // Right after QEMU has attached the chardev.
  virtual bool Attached(std::string& why) {
    (void)why;
    return true;
  }
  // Called about every 10 ms while the case runs.
  virtual void Tick(Outcome& out) { (void)out; }
  // Right after the host has sent device_del, before QEMU's answer is read.
  virtual void Unplug_Sent() {}
  // Before the host lets go of the chardev.
  virtual void Detaching() {}
  // After the guest is ready again: the far end's results into `out`.
  virtual void Finish(Outcome& out) = 0;
};

// The simulated Zaurus (tools/zaurus_sim) with `options` (--qemu-line added).
std::unique_ptr<Far_End> Simulator_End(std::vector<std::string> options);
// A socket (a plain one, with a small receive buffer) that the host reads at
// once until `fast_bytes` have come and then stops reading (`mark_host`:
// when it stopped), replying nothing. Once it is full, QEMU's FTDI stops the
// whole emulator inside its write, with the guest's driver holding the bytes
// of that transfer and whatever the program wrote after them; QEMU's monitor
// waits too. So an unplug is sent first and the socket read again 0.2 s
// later: QEMU finishes the write and takes the unplug, often before the
// guest has sent the rest of what its driver holds (a race: about one unplug
// in two). Every byte that reached the socket is read, even after QEMU has
// closed it, so `received` is exactly what left the guest.
std::unique_ptr<Far_End> Stuck_Reader_End(std::size_t fast_bytes);
// A telnet-mode socket (16550 only) that reads what comes and, once
// `break_after` bytes have come, sends the telnet break FF F3: a break on the
// guest's line. Replies nothing else; `mark_host` is when the break went.
std::unique_ptr<Far_End> Telnet_Break_End(std::size_t break_after);

// When to pull the USB adapter out: asked about every 10 ms while a case runs.
using Unplug_When = std::function<bool(const Outcome&)>;

// The guest machine, booted on the first call and kept for the process; null
// with the reason in `why` when it cannot run or did not come up.
Guest* Shared_Guest(std::string& why);

// Runs one case on `guest`: `guest_args` as vm_guest.cpp reads them, the
// far end `end`, and for the USB adapter, `unplug_when` (empty: no unplug)
// with `unplug_delay_ms` between its yes and the device_del.
Outcome Run_Case(Guest& guest, Device device, const std::string& guest_args, Far_End& end,
                 const Unplug_When& unplug_when = {}, int unplug_delay_ms = 0);

// KORVEND_VM_VERBOSE=1: prints the far end's log and the guest's figures.
void Print_Verbose(const Outcome& out);

}  // namespace korvend::test
