// The system's texts that messages quote, where the platforms differ.
#pragma once

namespace korvend::test {

// Opening a directory as a file: Linux says EISDIR, Windows EACCES.
#ifdef _WIN32
inline constexpr const char* kDirectory_Error = "Permission denied";
#else
inline constexpr const char* kDirectory_Error = "Is a directory";
#endif

}  // namespace korvend::test
