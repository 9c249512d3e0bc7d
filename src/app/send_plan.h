// The send plan: what one transfer needs, resolved from the settings in
// force and the parsed command line when 送信開始 starts it.
//
// The settings hold list positions (PORT, SPEED, MODE); this is where they
// become what the link takes (link/send_plan.h): COMn and its device, the
// line's speed in bit/s, the method, the IR commander's start, the work
// file. The link layer never sees the settings.
#pragma once

#include <optional>
#include <string>

#include "app/command_line.h"
#include "base/paths.h"
#include "link/send_plan.h"
#include "settings/settings.h"

namespace korvend {

// The port at list position `port_index` (PORT, 0 = COM1): its number
// (Com_Number) and the device it is here now (Port_Device, looked up in
// the settings directory `settings_dir`). A position outside the list gives
// the number the rule gives it (settings/settings.h), which the open then
// refuses or finds absent.
Port_Target Port_Target_Of(int port_index, const std::string& settings_dir);

// The method of a send: the command line's "/OP15" or "/OPT", else the
// setting (MODE). Nothing for a MODE outside the list without a switch: the
// send workflow then says so (No_Method_Message) and ends.
std::optional<Send_Method> Method_Of(const Settings& settings, const Command_Line& command_line);

// The line's speed in bit/s of a send by `method`: the SPEED setting's for
// the cable (0 for a position outside the list, which the open refuses),
// kOptical_Bps for the optical adapter whatever SPEED says.
long Line_Bps(const Settings& settings, Send_Method method);

// n of a port named "COMn" (any letter case, n from 1, at most three
// digits); nothing for any other text.
std::optional<int> Com_Name_Number(const std::string& text);

// The device that --port names: COMn's device here (Port_Device, as the
// settings directory `settings_dir` assigns it), else the text itself, a
// device's path.
std::string Override_Device(const std::string& port, const std::string& settings_dir);

// The plan of a send by `settings` and `command_line`, with the work file
// `paths.send_path` and the ports' links in `paths.win_dir`, at Line_Bps; the
// IR commander starts when IR is set. The command line's --port, when given,
// is the device for the send (Override_Device); the port's name in its
// messages stays the setting's COMn. Nothing when Method_Of gives none.
std::optional<Send_Plan> Make_Send_Plan(const Settings& settings, const Command_Line& command_line,
                                        const Work_Paths& paths);

}  // namespace korvend
