// Runs a piece of a test in a child process, for what the test process itself
// cannot do: run without the rights of root. The child reports through a
// pipe; the wait for it is bounded.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

namespace korvend::test {

struct Child_Report {
  bool ran = false;
  std::string text;
};

// Windows has no root to drop: the body runs here.
inline Child_Report Run_As_Plain_User(const std::function<std::string()>& body, int = 30000) {
  return {true, body()};
}

// Makes a file unreadable for the program while the object lives: a handle
// that shares nothing, as a spreadsheet program holds its open sheet.
class Unreadable {
 public:
  explicit Unreadable(const std::string& path)
      : handle_(CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Unreadable() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Unreadable(const Unreadable&) = delete;
  Unreadable& operator=(const Unreadable&) = delete;

 private:
  HANDLE handle_;
};

// Lets every user into a directory (nothing to do on Windows).
inline void Open_To_All(const std::filesystem::path&) {}

}  // namespace korvend::test
#else
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace korvend::test {

// Makes a file unreadable for a plain user (the child below).
class Unreadable {
 public:
  explicit Unreadable(const std::string& path) { chmod(path.c_str(), 0); }
};

// Lets every user into a directory.
inline void Open_To_All(const std::filesystem::path& dir) { chmod(dir.c_str(), 0777); }

struct Child_Report {
  bool ran = false;  // false: the child could not be set up, or timed out
  std::string text;  // what the body returned, or why it did not run
};

// Forks; the child drops root rights (to the user nobody) when it has them,
// runs `body` and sends back its text. The wait ends after `timeout_ms`.
inline Child_Report Run_As_Plain_User(const std::function<std::string()>& body, int timeout_ms = 30000) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "no pipe"};
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return {false, "no fork"};
  }
  if (pid == 0) {
    close(fds[0]);
    std::string text;
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      text = "!cannot drop root rights";
    } else {
      text = "=" + body();
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  int waited = 0;
  bool timed_out = false;
  for (;;) {
    pollfd pfd{fds[0], POLLIN, 0};
    const int step = 100;
    const int r = poll(&pfd, 1, step);
    if (r > 0) {
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // the child closed its end
      got.append(buf, static_cast<std::size_t>(n));
    } else if ((waited += step) >= timeout_ms) {
      timed_out = true;
      break;
    }
  }
  close(fds[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50 * 1000);
  if (timed_out) return {false, "the child timed out"};
  if (got.empty() || got[0] != '=') return {false, got.empty() ? "the child said nothing" : got.substr(1)};
  return {true, got.substr(1)};
}

}  // namespace korvend::test
#endif
