// korvend.exe under Wine, end to end, held to the same bytes as the Linux
// program: the Windows build (KORVEND_WINDOWS_EXE) runs in a Wine prefix of
// the suite's own with Wine's display driver on the suite's Xvfb, driven with
// keys like the Linux program; the simulated Zaurus runs natively on its pty,
// which the prefix maps to COM1 (a link the simulator makes, named in Wine's
// port settings). KORVEND.INI is in
// %APPDATA%\Korvend of the prefix's user. Every wait is bounded.
//
// Run by `make test-windows-e2e`, which builds korvend.exe first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "e2e/e2e_cases.h"
#include "support/program_process.h"

namespace korvend::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process::Read;

// Debian keeps the 64-bit loader outside PATH; KORVEND_WINE names another.
std::string Wine_Loader() {
  const char* chosen = std::getenv("KORVEND_WINE");
  if (chosen && *chosen) return chosen;
  if (fs::exists("/usr/lib/wine/wine64")) return "/usr/lib/wine/wine64";
  return "wine64";
}

class Windows_E2E : public Windowed_Process_Test {
 protected:
  static void SetUpTestSuite() {
    Windowed_Process_Test::SetUpTestSuite();
    if (xvfb_.display.empty()) return;
    home_dir_.emplace("korvend-wine");
    home_ = home_dir_->Path();
    prefix_ = home_ / "prefix";
    // A new prefix, with COM1 fixed to the link com1 in the suite's folder,
    // which each test points at a pty of its own: Wine's mount manager makes
    // the prefix's dosdevices links from HKLM\Software\Wine\Ports whenever
    // it starts, and would map COM1 to a serial device of this machine
    // otherwise. Then wait until the registry is written out, and keep one
    // wineserver running (-p) for the whole suite, which saves its start-up
    // in every test.
    booted_ = Wine_Tool({Wine_Loader(), "wineboot", "-i"}, 300s) == 0 &&
              Wine_Tool({Wine_Loader(), "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM1", "/t", "REG_SZ",
                         "/d", com1().string(), "/f"},
                        60s) == 0 &&
              Wine_Tool({Wineserver(), "-w"}, 60s) == 0 && Start_Server();
  }

  static void TearDownTestSuite() {
    if (!prefix_.empty()) Wine_Tool({Wineserver(), "-k"}, 30s);
    if (server_ > 0) process::Wait_Exit(server_, 10s);
    server_ = -1;
    home_dir_.reset();
    Windowed_Process_Test::TearDownTestSuite();
  }

  void SetUp() override {
    ASSERT_FALSE(xvfb_.display.empty()) << "needs Xvfb and xdotool (make deps installs them)";
    ASSERT_TRUE(booted_) << "no Wine prefix could be made in " << prefix_;
    const char* exe = std::getenv("KORVEND_WINDOWS_EXE");
    ASSERT_TRUE(exe && fs::is_regular_file(exe)) << "KORVEND_WINDOWS_EXE names no korvend.exe";
    root_ = root_dir_.emplace("korvend-wine-test").Path();
    fs::create_directories(app_dir());
    fs::copy_file(exe, app_dir() / "korvend.exe");
    // Every test starts without settings: the prefix is shared.
    std::error_code ec;
    fs::remove_all(settings_dir(), ec);
    fs::remove(prefix_ / "drive_c" / "windows" / "KORVEND.INI", ec);
  }

  void TearDown() override {
    if (pid_ > 0) process::Wait_Exit(pid_, 1ms);
    pid_ = -1;
    std::error_code ec;
    fs::remove(com1(), ec);
    root_dir_.reset();
  }

  fs::path app_dir() const { return root_ / "app"; }
  // What COM1 of the prefix leads to.
  static fs::path com1() { return home_ / "com1"; }
  // %APPDATA%\Korvend of the prefix's (only) user, in whatever letter case
  // it was made (Windows, and Wine, find it in any).
  fs::path settings_dir() const {
    std::error_code ec;
    for (const auto& user : fs::directory_iterator(prefix_ / "drive_c" / "users", ec)) {
      const fs::path roaming = user.path() / "AppData" / "Roaming";
      if (!fs::is_directory(roaming)) continue;
      for (const auto& entry : fs::directory_iterator(roaming, ec)) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "korvend") return entry.path();
      }
      return roaming / "Korvend";
    }
    return prefix_ / "no-user" / "Korvend";
  }
  fs::path ini() const { return settings_dir() / "KORVEND.INI"; }

  void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }

  std::unique_ptr<Zaurus> Start_Zaurus(std::vector<std::string> options = {}) {
    auto z = std::make_unique<Zaurus>(home_, root_, std::move(options));
    EXPECT_TRUE(z->Ready()) << z->Log();
    return z;
  }

  // korvend.exe with `args` as its command line, on the suite's display.
  void Launch(const std::vector<std::string>& args) {
    std::vector<std::string> argv{Wine_Loader(), (app_dir() / "korvend.exe").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = process::Spawn(argv, Wine_Environment(true), (root_ / "wine.log").string());
    ASSERT_GT(pid_, 0);
  }

 private:
  static std::vector<std::string> Wine_Environment(bool with_display) {
    std::vector<std::string> env = process::Plain_Environment();
    if (with_display) env.push_back("DISPLAY=" + xvfb_.display);
    env.push_back("WINEPREFIX=" + prefix_.string());
    env.push_back("WINEDEBUG=-all");
    // No Mono or Gecko installers at prefix creation.
    env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    return env;
  }
  static std::string Wineserver() {
    const fs::path beside = fs::path(Wine_Loader()).parent_path() / "wineserver";
    return fs::exists(beside) ? beside.string() : "wineserver";
  }
  // Runs a Wine tool to its end, at most `limit`; its exit code, or -1.
  static int Wine_Tool(std::vector<std::string> argv, std::chrono::milliseconds limit) {
    if (argv[0].find('/') == std::string::npos) argv.insert(argv.begin(), {"/usr/bin/env", "--"});
    const pid_t pid = process::Spawn(argv, Wine_Environment(false), (home_ / "wine-tools.log").string());
    const auto code = process::Wait_Exit(pid, limit);
    return code ? *code : -1;
  }
  static bool Start_Server() {
    std::vector<std::string> argv{Wineserver(), "-f", "-p"};
    if (argv[0].find('/') == std::string::npos) argv.insert(argv.begin(), {"/usr/bin/env", "--"});
    server_ = process::Spawn(argv, Wine_Environment(false), (home_ / "wineserver.log").string());
    return server_ > 0;
  }

  static inline std::optional<Temp_Dir> home_dir_;
  static inline fs::path home_;
  static inline fs::path prefix_;
  static inline bool booted_ = false;
  static inline pid_t server_ = -1;

 protected:
  std::optional<Temp_Dir> root_dir_;
  fs::path root_;
};

TEST_F(Windows_E2E, CsvInSendModeOverTheOpticalMethod) {
  Write(app_dir() / "SALES.CSV", kSales_Csv);
  auto zaurus = Start_Zaurus();
  Launch({"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"});
  const std::string window = Find_Window(kMain_Window, {}, 60s);
  ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
  Key(window, "Return");  // 送信開始

  EXPECT_EQ(Exit_Code(60s), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  EXPECT_NE(zaurus->Log().find("odd parity"), std::string::npos) << zaurus->Log();
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
  EXPECT_TRUE(fs::exists(app_dir() / "SALES.CSV"));
}

TEST_F(Windows_E2E, Utf8CsvFromSpreadsheetsArrivesAsShiftJis) {
  for (const Csv_Form& form : kSales_Csv_Utf8) {
    SCOPED_TRACE(form.name);
    Write(app_dir() / "SALES.CSV", form.bytes);
    auto zaurus = Start_Zaurus();
    Launch({"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"});
    const std::string window = Find_Window(kMain_Window, {}, 60s);
    ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
    Key(window, "Return");  // 送信開始

    EXPECT_EQ(Exit_Code(60s), 0);
    EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
    EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  }
}

TEST_F(Windows_E2E, ViewerDataOverTheCable) {
  Write(app_dir() / "DATA.QVX", kViewer_Data);
  auto zaurus = Start_Zaurus({"--method", "cable"});
  Launch({"/F:DATA.QVX", "/OP15"});
  const std::string window = Find_Window(kMain_Window, {}, 60s);
  ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
  Key(window, "Return");

  EXPECT_EQ(Exit_Code(60s), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(zaurus->Received(), kViewer_Data);
  EXPECT_NE(zaurus->Log().find("9600 bit/s"), std::string::npos) << zaurus->Log();
  EXPECT_NE(zaurus->Log().find("XON/XOFF"), std::string::npos) << zaurus->Log();
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
}

TEST_F(Windows_E2E, SettingsModeSaveChecksThePortWritesTheIniAndEnds) {
  // COM1 is a pseudo-terminal that the test holds.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::error_code ec;
  fs::remove(com1(), ec);
  fs::create_symlink(ptsname(master), com1());
  Write(ini(), "MODE =  1\r\nSPEED =  2\r\nCHK_FILE = -1\r\nFILE = C:\\x.csv\r\nIR = -1\r\n");
  Launch({"/ENV"});
  const std::string window = Find_Window(kMain_Window, {}, 60s);
  ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
  Key(window, "Return");  // 設定保存: the optical method saves speed 9600

  EXPECT_EQ(Exit_Code(30s), 0);
  EXPECT_EQ(Read(ini()),
            "MODE =  1\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\nCHK_TITLE =  0\r\n"
            "TITLE = \r\nCHK_CSV =  0\r\nIR = -1\r\n");
  close(master);
}

TEST_F(Windows_E2E, SendModeWithoutTheFileIsRefusedWithAMessage) {
  Launch({"/F:NONE.CSV", "/OPT"});
  const std::string box = Find_Window(kMessage_Box, {}, 60s);
  ASSERT_FALSE(box.empty()) << Read(root_ / "wine.log");
  Key(box, "Return");

  EXPECT_EQ(Exit_Code(30s), 1);
  EXPECT_EQ(Read(ini()),
            "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\nCHK_TITLE =  0\r\n"
            "TITLE = \r\nCHK_CSV =  0\r\nIR =  0\r\n")
      << "the settings are made with the defaults at the start, as on Linux";
}

}  // namespace
}  // namespace korvend::test
