/*
 * Turns the settings' list positions and the command line's switches into one Send_Plan.
 * Make_Send_Plan settles the method first, since the line speed depends on it and a send without a
 * method gets no plan. Both device lookups use the same settings directory, handed in as
 * paths.win_dir.
 */
#include "app/send_plan.h"

#include <cctype>

#include "link/port_names.h"

namespace korvend {

std::optional<int> Com_Name_Number(const std::string& text) {
  // Three letters and one to three digits: the length bound keeps n at 999 at most, so the sum
  // below cannot overflow.
  if (text.size() < 4 || text.size() > 6) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return std::nullopt;
  int n = 0;
  for (std::size_t i = 3; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  // "COM0" and "COM000" end here, while leading zeros pass: "COM007" gives 7.
  if (n < 1) return std::nullopt;
  return n;
}

Port_Target Port_Target_Of(int port_index, const std::string& settings_dir) {
  Port_Target port;
  port.number = Com_Number(port_index);
  port.device = Port_Device(settings_dir, port.number);
  return port;
}

std::optional<Send_Method> Method_Of(const Settings& settings, const Command_Line& command_line) {
  if (command_line.method) return command_line.method;
  if (settings.cfg_mode == kMode_Optical) return Send_Method::Optical;
  if (settings.cfg_mode == kMode_Cable) return Send_Method::Cable;
  return std::nullopt;
}

long Line_Bps(const Settings& settings, Send_Method method) {
  return method == Send_Method::Optical ? kOptical_Bps : Speed_Bps(settings.cfg_speed);
}

std::string Override_Device(const std::string& port, const std::string& settings_dir) {
  const auto n = Com_Name_Number(port);
  // "com3" gives the device of port 3; "/dev/ttyS0" is too long for a COM name and comes back as
  // typed.
  return n ? Port_Device(settings_dir, *n) : port;
}

std::optional<Send_Plan> Make_Send_Plan(const Settings& settings, const Command_Line& command_line,
                                        const Work_Paths& paths) {
  const auto method = Method_Of(settings, command_line);
  if (!method) return std::nullopt;
  Send_Plan plan;
  plan.port = Port_Target_Of(settings.cfg_port, paths.win_dir);
  plan.method = *method;
  plan.line_bps = Line_Bps(settings, *method);
  plan.ir_start = settings.cfg_ir != 0;
  plan.work_file = paths.send_path;
  if (command_line.port) plan.device_override = Override_Device(*command_line.port, paths.win_dir);
  return plan;
}

}  // namespace korvend
