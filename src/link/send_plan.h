// What one transfer needs, resolved before it starts: which port and device,
// the method, the line's speed, the IR commander's start and the work file.
//
// The app layer makes the plan (app/send_plan.h) from the settings and the
// command line when a send starts; the link layer takes it as it is and
// never sees the settings or their list positions. A plan does not check
// itself: a speed of 0 or a port number below 1 is handed on, and the
// port's open fails on it (link/setup.h says how that is told).
#pragma once

#include <string>

namespace korvend {

// The two ways of sending. The command line ("/OP15", "/OPT") and the
// settings (MODE 0, 1) name them in their own forms; the app turns those
// into this (Method_Of, app/send_plan.h).
enum class Send_Method {
  Cable,    // "OP15": the text stream over the level converter
  Optical,  // "OPT": the block protocol over the optical adapter
};

// A port as the program names it (COMn) and the device that stands for it
// on this system.
struct Port_Target {
  int number = 1;      // n of COMn, 1 = COM1: the number Comm_Port::CommPort takes
  std::string device;  // the device COMn is here (Port_Device, link/port_names.h);
                       // empty: the port looks COMn up itself when it opens
  bool operator==(const Port_Target&) const = default;
};

struct Send_Plan {
  Port_Target port;
  // A device for this one send in place of `port.device` (a port picked for
  // it); empty: `port.device`. The port message still names COMn.
  std::string device_override;
  Send_Method method = Send_Method::Cable;
  // The line's speed in bit/s for the method: the cable's from the settings,
  // the optical adapter's fixed one. The other items of the line format
  // follow from the method (link/setup.h).
  long line_bps = 0;
  bool ir_start = false;  // optical: initialise the IR commander first
  std::string work_file;  // the file sent (CP932 program path); only read

  bool operator==(const Send_Plan&) const = default;
};

// The device that a transfer by `plan` opens.
inline const std::string& Plan_Device(const Send_Plan& plan) {
  return plan.device_override.empty() ? plan.port.device : plan.device_override;
}

}  // namespace korvend
