// What the core needs from the window it runs under.
//
// The long operations (conversions, the transfer) run on the window's single
// thread and hand control back to it at their wait points. They reach the
// window only through these interfaces; the Qt window implements them, the
// tests implement them with recorders.
#pragma once

#include <cstdint>
#include <string>

namespace korvend {

class Ui_Host {
 public:
  virtual ~Ui_Host() = default;

  // Let the window handle its pending events. The core calls this once per
  // line, value, byte or wait pass, millions of times in a large conversion,
  // so an implementation must return at once when it has nothing to do (the
  // window only really processes events every few milliseconds).
  virtual void Process_Events() = 0;

  // A modal message box with an OK button and the program's title. The text
  // is CP932; its lines are separated by a single line feed.
  virtual void Show_Message(const std::string& text) = 0;
};

// A local wall-clock time, as the viewer data header records it.
struct Local_Time {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a clock that only moves forward; for waits and pauses.
  virtual std::int64_t Monotonic_Ms() = 0;
  // The local date and time.
  virtual Local_Time Local_Now() = 0;
};

// The machine's own clocks.
class System_Clock final : public Clock {
 public:
  std::int64_t Monotonic_Ms() override;
  Local_Time Local_Now() override;
};

}  // namespace korvend
