// The Windows platform layer seen from outside: a probe program started with
// a command line of the test's choosing, its output read through a pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/byte_io.h"
#include "base/platform.h"
#include "support/os_texts.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

// The UTF-16 form of UTF-8 `text`.
std::wstring Wide(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// Starts the probe with the raw command line `line` and gives back what it
// wrote (at most 10 seconds); nothing when it could not be run.
std::optional<std::string> Run_Probe(const std::wstring& line) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION info{};
  std::wstring command = line;
  const std::wstring exe = Wide(KORVEND_PLATFORM_PROBE);
  const BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &info);
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  CloseHandle(read_end);
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return out;
}

// The command line is the rest of the line after the program's name, as the
// system holds it: blanks inside and at the end stay (a batch file's
// "/F:A  B.CSV"); only the quotes that group a word are dropped.
TEST(WindowsCommandLine, IsTheRestOfTheLineAsTheSystemHoldsIt) {
  struct Case {
    const wchar_t* line;
    const char* expected;
  } cases[] = {
      {L"probe /F:A  B.CSV", "/F:A  B.CSV"},
      {L"probe   /F:X.CSV  /OPT   ", "/F:X.CSV  /OPT   "},
      {L"probe", ""},
      {L"\"C:\\Program Files\\probe.exe\" /F:A  B.CSV", "/F:A  B.CSV"},
      {L"\"C:\\Program Files\\probe.exe\"/CSV", "/CSV"},
      {L"probe \"/F:A  B.CSV\" /T:\x58f2\x4e0a", "/F:A  B.CSV /T:\xe5\xa3\xb2\xe4\xb8\x8a"},
      {L"probe\t/ENV", "/ENV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const auto out = Run_Probe(c.line);
    ASSERT_TRUE(out.has_value()) << "the probe did not start: " << GetLastError();
    EXPECT_EQ(*out, c.expected);
  }
}

constexpr const char* kUser_Text = "Korvend \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\n";

// A windowed program's --help text goes to the standard handle that the
// caller gave (a pipe, as for a script that reads it), as UTF-8. (The other
// ways, the parent's console and the message box, need Wine's console host
// and a display: not tested here.)
TEST(WindowsUserText, GoesToTheGivenHandle) {
  const auto piped = Run_Probe(L"probe user-text");
  ASSERT_TRUE(piped.has_value());
  EXPECT_EQ(*piped, kUser_Text);
}

// A file failure quotes Windows's own text for its Win32 error, in the
// user's language: a file that another program holds open is named so, not
// "Permission denied" of the C runtime.
TEST(WindowsErrorText, FileFailuresGiveTheSystemsOwnText) {
  namespace fs = std::filesystem;
  const test::Temp_Dir temp("korvend-errors");
  const std::string held = (temp.Path() / "held.csv").string();
  const HANDLE holder = CreateFileW(Wide(held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const struct {
    const char* name;
    std::string path;
    DWORD error;
  } cases[] = {
      {"held open elsewhere", held, ERROR_SHARING_VIOLATION},
      {"missing", (temp.Path() / "missing.csv").string(), ERROR_FILE_NOT_FOUND},
      {"a directory", temp.Path().string(), ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    In_File in;
    ASSERT_FALSE(in.Open(c.path));
    EXPECT_EQ(Os_Reason(in.Error()), test::System_Error_Text(c.error));
    Out_File out;
    if (c.error != ERROR_FILE_NOT_FOUND) {
      ASSERT_FALSE(out.Open(c.path, Out_File::Mode::Replace));
      EXPECT_EQ(Os_Reason(out.Error()), test::System_Error_Text(c.error));
    }
  }
  // A rename over the held file: the system's error, not the C runtime's.
  const std::string other = (temp.Path() / "other.csv").string();
  { Out_File out; ASSERT_TRUE(out.Open(other, Out_File::Mode::Replace)); out.Close(); }
  const bool renamed = os::Rename_File(other, held);
  const int rename_errno = errno;
  const DWORD rename_error = GetLastError();
  EXPECT_FALSE(renamed);
  EXPECT_EQ(Os_Reason(rename_errno), test::System_Error_Text(rename_error));
  CloseHandle(holder);
  // The texts are Windows's, not the C runtime's.
  EXPECT_NE(test::System_Error_Text(ERROR_ACCESS_DENIED), std::strerror(EACCES));
  EXPECT_NE(test::System_Error_Text(ERROR_SHARING_VIOLATION), test::System_Error_Text(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace korvend

namespace korvend {
namespace {

// The name that the installer waits on: the value of its RUNNING_MARK.
std::string Installer_Mark_Name() {
  std::FILE* file = os::Open_File(KORVEND_INSTALLER_SCRIPT, "rb");
  if (!file) return {};
  std::string script;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) script.append(buffer, n);
  std::fclose(file);
  const std::string key = "!define RUNNING_MARK \"";
  const std::size_t at = script.find(key);
  if (at == std::string::npos) return {};
  const std::size_t end = script.find('"', at + key.size());
  return end == std::string::npos ? std::string() : script.substr(at + key.size(), end - at - key.size());
}

// Whether a mutex of that name exists, as the installer asks it: opened, or
// refused because another user made it.
bool Mark_Exists(const std::string& name) {
  const HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, Wide(name).c_str());
  if (mark) {
    CloseHandle(mark);
    return true;
  }
  return GetLastError() == ERROR_ACCESS_DENIED;
}

// A running copy holds the mark under the installer's name, and the system
// drops it when the copy ends. The probe holds it until its input ends.
TEST(WindowsRunningMark, IsHeldUnderTheInstallersNameUntilTheProcessEnds) {
  const std::string name = Installer_Mark_Name();
  ASSERT_EQ(name, os::kRunning_Mark) << "korvend.nsi waits on another name";
  ASSERT_FALSE(Mark_Exists(name)) << "no copy runs yet";

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, in_read = nullptr, in_write = nullptr;
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  ASSERT_TRUE(CreatePipe(&in_read, &in_write, &inherit, 0));
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out_write;
  startup.hStdError = out_write;
  startup.hStdInput = in_read;
  PROCESS_INFORMATION info{};
  std::wstring command = L"probe running-mark";
  const std::wstring exe = Wide(KORVEND_PLATFORM_PROBE);
  const BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &info);
  CloseHandle(out_write);
  CloseHandle(in_read);
  ASSERT_TRUE(started) << GetLastError();

  // Its answer, polled for at most 10 seconds.
  std::string said;
  for (int i = 0; i < 1000 && said.find('\n') == std::string::npos; ++i) {
    DWORD ready = 0;
    if (!PeekNamedPipe(out_read, nullptr, 0, nullptr, &ready, nullptr)) break;
    if (ready == 0) {
      Sleep(10);
      continue;
    }
    char buffer[64];
    DWORD n = 0;
    if (!ReadFile(out_read, buffer, sizeof buffer, &n, nullptr)) break;
    said.append(buffer, n);
  }
  EXPECT_EQ(said.substr(0, said.find_first_of("\r\n")), "held");  // stdout is in text mode
  EXPECT_TRUE(Mark_Exists(name)) << "while the copy runs";

  CloseHandle(in_write);  // the probe ends
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(out_read);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_FALSE(Mark_Exists(name)) << "after the copy ended";
}

}  // namespace
}  // namespace korvend
