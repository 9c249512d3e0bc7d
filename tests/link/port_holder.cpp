// Another program that holds a port, for the tests of a device left
// exclusive by a run that was killed: opens COM1 of the settings directory
// it is given through Posix_Comm_Port, says "open" (or "failed") on its
// standard output, and then keeps using the line, a byte every 10 ms, until
// it is killed or 6 s have passed.
#include <unistd.h>

#include <cstdio>

#include "link/posix_comm_port.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  korvend::Posix_Comm_Port port(argv[1]);
  if (!port.Open()) {
    std::puts("failed");
    return 1;
  }
  std::puts("open");
  std::fflush(stdout);
  for (int i = 0; i < 600; ++i) {
    port.Output("x");
    port.InBufferCount();
    ::usleep(10000);
  }
  return 0;
}
