// A small program for the Windows platform tests: it prints what the
// platform layer makes of its own process, so that a test can start it with
// a command line or standard handles of its choosing.
//   platform_probe user-text   writes kUser_Text as --help does (os::Write_User_Text)
//   platform_probe running-mark  holds the running mark (os::Hold_Running_Mark),
//                              writes "held" or "failed", and keeps it until
//                              its standard input ends
//   platform_probe ...         prints its command line (os::Command_Line)
// It is a windowed program, as korvend.exe is: it has no console of its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/platform.h"

// "Korvend 日本語\n" in UTF-8.
constexpr const char* kUser_Text = "Korvend \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n";

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "user-text") == 0)
    return korvend::os::Write_User_Text(kUser_Text, false) ? 0 : 1;
  if (argc == 2 && std::strcmp(argv[1], "running-mark") == 0) {
    const bool held = korvend::os::Hold_Running_Mark();
    std::fputs(held ? "held\n" : "failed\n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return held ? 0 : 1;
  }
  const std::string line = korvend::os::Command_Line(argc, argv);
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
