// What a transfer needs from the window it runs under.
//
// Besides yielding and messages (Ui_Host) a transfer drives the send screen:
// the gauge `p_guage`, the counter labels `lbl_size` (total bytes) and
// `lbl_send` (bytes sent), the two lamps `s_send` and `s_receive`, and the
// visibility of the labels `lbl_status` ("waiting for the Zaurus") and
// `lbl_ir` (IR commander initialisation). The window implements this; the
// tests record it.
#pragma once

#include <cstdint>
#include <string>

#include "base/host.h"

namespace korvend {

enum class Lamp { s_send, s_receive };
enum class Link_Label { lbl_status, lbl_ir };

// The lamps' FillColor values (0x00BBGGRR): red when idle, cyan when active.
inline constexpr std::uint32_t kLamp_Idle_Color = 0x000000FF;
inline constexpr std::uint32_t kLamp_Active_Color = 0x00FFFF00;

class Link_Host : public Ui_Host {
 public:
  // `p_guage` FloodPercent, 0 to 100.
  virtual void Set_Gauge(int percent) = 0;
  // `lbl_size`: the work file's size, decimal digits without a blank.
  virtual void Set_Size_Text(const std::string& digits) = 0;
  // `lbl_send`: the bytes sent so far, decimal digits; empty at the start.
  virtual void Set_Sent_Text(const std::string& digits) = 0;
  // A lamp's colour: active (cyan) or idle (red).
  virtual void Set_Lamp(Lamp lamp, bool active) = 0;
  // Shows or hides `lbl_status` or `lbl_ir`.
  virtual void Show_Label(Link_Label label, bool visible) = 0;
  // The transfer's own progress, with every change of `lbl_send`: `sent` of
  // the `total` bytes the Zaurus has (Link_Ctx::delivered), 0 at the start.
  // For the time shown beside it; the default shows nothing.
  virtual void Note_Progress(std::int64_t sent, std::int64_t total) {
    (void)sent;
    (void)total;
  }

  // Called at a wait point where the transfer has nothing to do until a byte
  // arrives, a reply timer ticks or a pause ends. Handles pending events like
  // Process_Events; an implementation may also sleep until the next event
  // arrives, but never longer than `max_ms` (the transfer's own deadlines are
  // that close). The default just handles pending events, so the wait spins.
  virtual void Idle(int max_ms) {
    (void)max_ms;
    Process_Events();
  }
};

}  // namespace korvend
