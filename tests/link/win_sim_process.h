// Runs the simulated Zaurus (tools/zaurus_sim, a Linux program) for one test
// of the Windows port under Wine. Wine starts a Linux program natively; the
// simulator makes its pty the port COMn by its link `comn` in the Wine
// prefix's dosdevices folder. Each test takes a port number of its own (a
// lock file), so tests run side by side.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/temp_dir.h"


namespace korvend::test {

// The whole of a file; empty when it cannot be read.
inline std::string Read_File(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// True when this program runs under Wine.
inline bool Under_Wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The Linux path of a Windows path, under Wine; empty elsewhere.
inline std::string Unix_Path(const std::filesystem::path& path) {
  using Get_Unix_Name = char* (*)(const wchar_t*);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto get = kernel ? reinterpret_cast<Get_Unix_Name>(
                                reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")))
                          : nullptr;
  if (!get) return {};
  char* name = get(path.c_str());
  if (!name) return {};
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

inline std::string Env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  if (n == 0 || n >= 4096) return {};
  return std::filesystem::path(std::wstring(buffer, n)).string();
}

// Why the simulator cannot run here; empty when it can.
inline std::string Sim_Unavailable() {
  if (!Under_Wine()) return "the simulated Zaurus is a Linux program: these tests run under Wine only";
  if (std::string(ZAURUS_SIM).empty()) return "no simulated Zaurus given (KORVEND_ZAURUS_SIM)";
  if (Env(L"WINEPREFIX").empty()) return "WINEPREFIX is not set";
  return {};
}

// A COM port number that no other test of this run uses while the object
// lives.
class Port_Number {
 public:
  Port_Number() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    for (int n = 10; n < 250 && number_ == 0; ++n) {
      const std::filesystem::path lock = dir / ("korvend-com" + std::to_string(n) + ".lock");
      handle_ = CreateFileW(lock.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) number_ = n;
    }
  }
  ~Port_Number() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Port_Number(const Port_Number&) = delete;
  Port_Number& operator=(const Port_Number&) = delete;
  int Number() const { return number_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  int number_ = 0;
};

// One argument of a Windows command line (Wine splits it by those rules into
// the Linux program's arguments).
inline std::string Command_Arg(const std::string& text) {
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  return out + "\"";
}

// Runs a Linux shell command under Wine and waits for it, at most 5 seconds,
// through a marker file in `dir` (Wine cannot wait for a Linux process).
// True when it ran and succeeded.
inline bool Run_Shell(const Temp_Dir& dir, const std::string& command) {
  const std::filesystem::path marker = dir.Path() / "shell.done";
  std::error_code ec;
  std::filesystem::remove(marker, ec);
  const std::string script = "(" + command + ") && touch " + Command_Arg(Unix_Path(dir.Path()) + "/shell.done");
  std::wstring line = L"/bin/sh -c " + std::filesystem::path(Command_Arg(script)).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(L"/bin/sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(marker, ec)) return true;
    Sleep(5);
  }
  return false;
}

// Makes COM `port` the Linux path `target` (a link in the prefix's dosdevices).
inline bool Map_Port(const Temp_Dir& dir, int port, const std::string& target) {
  const std::string link = Env(L"WINEPREFIX") + "/dosdevices/com" + std::to_string(port);
  return Run_Shell(dir, "ln -sfn " + Command_Arg(target) + " " + Command_Arg(link));
}

// Removes what Map_Port made.
inline void Unmap_Port(const Temp_Dir& dir, int port) {
  Run_Shell(dir, "rm -f " + Command_Arg(Env(L"WINEPREFIX") + "/dosdevices/com" + std::to_string(port)));
}

class Sim_Process {
 public:
  // Starts the simulator as COM `port` and waits, at most 5 seconds, until its
  // link is there.
  Sim_Process(const Temp_Dir& dir, std::vector<std::string> options, int port)
      : log_(dir.File("sim.log")), out_(dir.File("received.bin")), status_file_(dir.File("sim.status")) {
    const std::string prefix = Env(L"WINEPREFIX");
    const std::string unix_dir = Unix_Path(dir.Path());
    link_ = prefix + "/dosdevices/com" + std::to_string(port);
    std::vector<std::string> args = {ZAURUS_SIM, "--dir",  prefix + "/dosdevices", "--port", std::to_string(port),
                                     "--out",    unix_dir + "/received.bin",        "--timeout", "40"};
    args.insert(args.end(), options.begin(), options.end());
    std::error_code ec;
    std::filesystem::remove(Windows_Path(link_), ec);  // a link left by a killed run
    // What an earlier simulator of the same test left behind.
    for (const char* name : {"sim.log", "sim.pid", "sim.status", "sim.status.new", "received.bin"})
      std::filesystem::remove(dir.Path() / name, ec);
    // The shell keeps the simulator's process number and exit status in
    // files, since Wine cannot wait for a Linux process.
    std::string script = "cd " + Quote(unix_dir) + " && { \"$0\" \"$@\" >sim.log 2>&1 & echo $! >sim.pid; " +
                         "wait $!; echo $? >sim.status.new; mv sim.status.new sim.status; }";
    std::wstring command = L"/bin/sh -c " + Wide(Command_Arg(script));
    for (const auto& a : args) command += L" " + Wide(Command_Arg(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    started_ = CreateProcessW(L"/bin/sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &info) != 0;
    if (started_) {
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    for (int i = 0; started_ && i < 500 && !Linked(); ++i) Sleep(10);
    ready_ = started_ && Linked();
  }

  ~Sim_Process() {
    if (started_ && status_ == kRunning) Kill();
  }

  bool Ready() const { return ready_; }

  // The exit status, waiting at most `ms`; -1 when it is still running then
  // (it is killed) or did not start.
  int Wait_Exit(int ms) {
    if (!started_) return -1;
    for (int waited = 0; status_ == kRunning; waited += 5) {
      const std::string text = Read_File(status_file_);
      if (!text.empty()) {
        status_ = std::stoi(text);
        break;
      }
      if (waited >= ms) {
        Kill();
        status_ = -1;
        break;
      }
      Sleep(5);
    }
    return status_;
  }

  std::string Log() const { return Read_File(log_); }
  std::string Received() const { return Read_File(out_); }

 private:
  static constexpr int kRunning = -2;

  static std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  static std::wstring Wide(const std::string& ascii) { return std::filesystem::path(ascii).wstring(); }
  static std::filesystem::path Windows_Path(const std::string& unix_path) {
    std::string windows = "Z:" + unix_path;
    for (char& c : windows) {
      if (c == '/') c = '\\';
    }
    return windows;
  }

  // The link is there: the simulator says so once it has made it.
  bool Linked() const { return Log().find("(link " + link_ + ")") != std::string::npos; }

  void Kill() {
    const std::string pid = Read_File((std::filesystem::path(out_).parent_path() / "sim.pid").string());
    if (pid.empty()) return;
    std::wstring command = L"/bin/kill -9 " + Wide(pid.substr(0, pid.find_first_of("\r\n")));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(L"/bin/kill", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    // The shell writes the status once the simulator is gone.
    for (int i = 0; i < 400 && Read_File(status_file_).empty(); ++i) Sleep(5);
  }

  std::string log_;
  std::string out_;
  std::string status_file_;
  std::string link_;
  bool started_ = false;
  bool ready_ = false;
  int status_ = kRunning;
};

}  // namespace korvend::test
