// The system's reason for a failed call on a port, as the port messages show
// it (Port_Detail, link/messages.h). One implementation file per system, the
// build compiles the one of its system.
#pragma once

#include <string>

namespace korvend {

// The system's own text for `code`, CP932 (characters CP932 lacks become
// "?"), in the user's language where the system has one.
//   POSIX    `code` is an errno: strerror's text.
//   Windows  `code` is a GetLastError value: FormatMessageW's text, then the
//            code in brackets, "Access is denied. (5)"; "system error (n)"
//            where Windows has no text for it.
std::string System_Reason(int code);

}  // namespace korvend
