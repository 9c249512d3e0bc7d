// A virtual X display (Xvfb) and key presses on it (xdotool), shared by the
// process tests and the demo. Plain POSIX, no test framework.
//
// The server picks a free display number itself (-displayfd) and runs with
// -noreset: without it the server resets whenever its last client leaves,
// and a client still in the middle of connecting at that moment (the program
// starting while an xdotool call ends) is dropped, which Qt reports as
// "could not connect to display". A display is handed out only after a
// client has been seen to connect to it. Every wait is bounded.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace korvend::x_display {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline bool On_Path(const char* tool) {
  const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// True when Xvfb, xdotool and timeout are all there.
inline bool Tools_Present() { return On_Path("Xvfb") && On_Path("xdotool") && On_Path("timeout"); }

// Runs a shell command with a time limit of 10 s; gives its standard output.
// `status` (when given) receives the command's exit status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(("timeout 10 " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int raw = pclose(pipe);
  if (status) *status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// xdotool with `args` on `display`; its output.
inline std::string Xdotool(const std::string& display, const std::string& args, int* status = nullptr) {
  return Shell("env DISPLAY=" + display + " xdotool " + args, status);
}

// True when a client can connect to `display` and get an answer.
inline bool Accepts_Clients(const std::string& display) {
  int status = -1;
  const std::string size = Xdotool(display, "getdisplaygeometry", &status);
  return status == 0 && !size.empty();
}

struct Server {
  pid_t pid = -1;
  std::string display;  // ":N" once the server accepts clients
  std::string error;    // why there is no display
};

inline void Stop(Server& server) {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  const auto deadline = Clock::now() + 5s;
  int status = 0;
  while (waitpid(server.pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      kill(server.pid, SIGKILL);
      waitpid(server.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  server.pid = -1;
  server.display.clear();
}

namespace detail {

// One Xvfb; its display once it has said its number and answers a client.
inline Server Start_Once(const std::string& screen) {
  Server server;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    server.error = "no pipe";
    return server;
  }
  const pid_t parent = getpid();
  server.pid = fork();
  if (server.pid == 0) {
    // The server ends with the process that started it, even when that one
    // is killed (a test at its time limit): no server outlives its user.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    dup2(fds[1], 3);  // without close-on-exec
    close_range(4, UINT_MAX, 0);  // nothing else of the starter's
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (server.pid < 0) {
    close(fds[0]);
    server.error = "fork failed";
    return server;
  }
  pollfd p{fds[0], POLLIN, 0};
  std::string number;
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 200) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      number += c;
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos || number.size() < 2) {
    server.error = "Xvfb did not tell its display number within 20 s";
    Stop(server);
    return server;
  }
  const std::string display = ":" + number.substr(0, number.find('\n'));
  // The number is written once the server listens; still, see a client in.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int status = 0;
    if (waitpid(server.pid, &status, WNOHANG) == server.pid) {
      server.pid = -1;
      server.error = "Xvfb on " + display + " ended at its start";
      return server;
    }
    if (Accepts_Clients(display)) {
      server.display = display;
      return server;
    }
    std::this_thread::sleep_for(100ms);
  }
  server.error = "Xvfb on " + display + " accepts no client";
  Stop(server);
  return server;
}

}  // namespace detail

// An Xvfb on a free display that accepts clients; a server that fails its
// start is stopped and another one tried, three times at most. `error` says
// why when there is none.
inline Server Start(const std::string& screen = "1024x768x24") {
  Server server;
  for (int attempt = 0; attempt < 3 && server.display.empty(); ++attempt) server = detail::Start_Once(screen);
  return server;
}

}  // namespace korvend::x_display
