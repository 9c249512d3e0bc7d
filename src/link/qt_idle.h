// Waiting for the window's events while the link waits for the Zaurus.
#pragma once

namespace korvend {

// For a window's or a test host's Link_Host::Idle: handles the pending Qt
// events, and when there are none waits for the next one (bytes arriving at
// an open Posix_Comm_Port are one; on Windows, bytes arriving at an open
// Win_Comm_Port), at most `max_ms`. Needs a QCoreApplication; without one it
// returns at once.
void Qt_Idle(int max_ms);

}  // namespace korvend
