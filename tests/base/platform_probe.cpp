// A small program for the Windows platform tests: it prints what the
// platform layer makes of its own process, so that a test can start it with
// a command line or standard handles of its choosing.
//   platform_probe ...   prints its command line (os::Command_Line)
#include <cstdio>
#include <string>

#include "base/platform.h"

int main(int argc, char** argv) {
  const std::string line = korvend::os::Command_Line(argc, argv);
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
