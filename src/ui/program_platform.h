// What the program's start-up differs in from one platform to the next: the
// directory that holds KORVEND.INI and the serial port. One file per platform,
// chosen by the build: program_platform_unix.cpp, program_platform_win.cpp.
#pragma once

#include <QString>
#include <memory>

#include "link/comm.h"

namespace korvend::ui {

// The settings directory, created when missing (a native path).
// Unix: $XDG_CONFIG_HOME/korvend, else ~/.config/korvend.
// Windows: %APPDATA%\Korvend (the user's roaming application data).
QString Settings_Directory();

// The program's serial port. Unix: Qt SerialPort, COMn being the link comn in
// `settings_dir` or /dev/ttyS<n-1>. Windows: the Win32 port on \\.\COMn.
std::unique_ptr<Comm_Port> Program_Port(const QString& settings_dir);

}  // namespace korvend::ui
