// The machine's clocks, from the platform layer (platform.h).
#include "base/host.h"
#include "base/platform.h"

namespace korvend {

std::int64_t System_Clock::Monotonic_Ms() { return os::Monotonic_Ms(); }

Local_Time System_Clock::Local_Now() { return os::Local_Now(); }

}  // namespace korvend
