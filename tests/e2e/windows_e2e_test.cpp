// korvend.exe under Wine, end to end, held to the same bytes as the Linux
// program: the Windows build (KORVEND_WINDOWS_EXE) runs in a Wine prefix of
// the suite's own with Wine's display driver on the suite's Xvfb, driven with
// keys like the Linux program; the simulated Zaurus runs natively on its pty,
// which the prefix maps to COM1 (a link the simulator makes, named in Wine's
// port settings). KORVEND.INI is in
// %APPDATA%\Korvend of the prefix's user. Every wait is bounded. The cases
// shared with the Linux program are in program_cases.h; here are the rig
// they run with under Wine and the cases of korvend.exe alone.
//
// Run by `make test-windows-e2e`, which builds korvend.exe first.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <fstream>
#include <string>
#include <thread>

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

// What the cases of program_cases.h need, and the Windows cases below:
// korvend.exe in a Wine prefix of the suite's own.
class E2E_Rig : public Windowed_Process_Test {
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
    // A copy that outlived its test (the child of cmd in the batch file
    // test, when it failed) would hold the running mark and keep the
    // installer tests' installer away.
    for (const pid_t pid : Prefix_Processes("korvend.exe")) kill(pid, SIGKILL);
    Prefix_Processes_End("korvend.exe", 10s);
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

  // korvend.exe and Wine start more slowly than the Linux program.
  static constexpr std::chrono::seconds kSend_Limit{60};
  std::string Main_Window() { return Find_Window(kMain_Window, {}, std::chrono::seconds(60)); }
  std::string Program_Log() const { return Read(root_ / "wine.log"); }

  // korvend.exe with `args` as its command line, on the suite's display.
  void Launch(const std::vector<std::string>& args) { Launch_At(app_dir() / "korvend.exe", args); }
  // The korvend.exe at `exe` (an installed or unpacked copy) likewise.
  void Launch_At(const fs::path& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argv{Wine_Loader(), exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = process::Spawn(argv, Wine_Environment(true), (root_ / "wine.log").string());
    ASSERT_GT(pid_, 0);
  }
  // A Windows program of the prefix run to its end (at most `limit`), its
  // output into `log`; its exit code, or -1.
  int Run_In_Prefix(const std::vector<std::string>& argv, std::chrono::milliseconds limit, const fs::path& log) {
    const pid_t pid = process::Spawn(argv, Wine_Environment(true), log.string());
    const auto code = process::Wait_Exit(pid, limit);
    return code ? *code : -1;
  }
  // COM1 made a pseudo-terminal that the test holds: its master side, or -1.
  int Hold_Com1() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    std::error_code ec;
    fs::remove(com1(), ec);
    fs::create_symlink(ptsname(master), com1(), ec);
    return ec ? -1 : master;
  }
  // The prefix's drive C:.
  static fs::path drive_c() { return prefix_ / "drive_c"; }
  // The prefix's user's folder (C:\users\<name>).
  fs::path user_dir() const {
    std::error_code ec;
    for (const auto& user : fs::directory_iterator(prefix_ / "drive_c" / "users", ec)) {
      if (fs::is_directory(user.path() / "AppData")) return user.path();
    }
    return prefix_ / "no-user";
  }
  // The Windows name of a path inside the prefix's drive C:.
  static std::string On_Drive_C(const fs::path& path) {
    std::string name = "C:\\" + path.lexically_relative(drive_c()).string();
    for (char& c : name) c = c == '/' ? '\\' : c;
    return name;
  }
  // What `reg query` says of `key` (with `value`: of that value alone);
  // empty when the key or value is not there.
  std::string Reg_Query(const std::string& key, const std::string& value = {}) {
    std::vector<std::string> argv{Wine_Loader(), "reg", "query", key};
    if (!value.empty()) argv.insert(argv.end(), {"/v", value});
    return Run_In_Prefix(argv, 60s, root_ / "reg.log") == 0 ? Read(root_ / "reg.log") : std::string();
  }
  // The processes of the prefix with `part` in their command line (Wine
  // shows a Windows program's own, as /proc has it); with `at_start`, those
  // whose command line begins with it (the program itself, not a program
  // given its name).
  static std::vector<pid_t> Prefix_Processes(const std::string& part, bool at_start = false) {
    const std::string mine = "WINEPREFIX=" + prefix_.string();
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string pid = entry.path().filename().string();
      if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
      const std::size_t at = Read(entry.path() / "cmdline").find(part);
      if (at == std::string::npos || (at_start && at != 0)) continue;
      const std::string env = '\0' + Read(entry.path() / "environ");
      if (env.find('\0' + mine + '\0') != std::string::npos) found.push_back(std::stoi(pid));
    }
    return found;
  }
  // Waits, at most `limit`, until no process of the prefix has `part` in
  // its command line; false when one is still there.
  static bool Prefix_Processes_End(const std::string& part, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Prefix_Processes(part).empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }
  // A batch file run by Windows's command interpreter, on the suite's display.
  void Launch_Through_Cmd(const fs::path& batch) {
    std::string name = "Z:" + batch.string();
    for (char& c : name) c = c == '/' ? '\\' : c;
    pid_ = process::Spawn({Wine_Loader(), "cmd", "/c", name}, Wine_Environment(true),
                          (root_ / "wine.log").string());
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

}  // namespace
}  // namespace korvend::test

#define KORVEND_E2E Windows_E2E
#include "e2e/program_cases.h"

namespace korvend::test {
namespace {

// korvend.exe answers the Zaurus's replies at once: its window's wait wakes
// when a reply arrives (about a millisecond under Wine) rather than resting
// its full time (10 to 20 ms). The simulator, at the line's pace, tells how
// long after its SYN the frame came, and after its ACK the next request
// (medians), over 23 blocks.
TEST_F(Windows_E2E, RepliesAreAnsweredAtOnce) {
  std::string data = "\"F\",\"1\",\" \",\"DATA               1996/07/21 09:05\",\"1\",\"240\"\r\n\"W\",\"36\"\r\n";
  for (int i = 0; i < 240; ++i) data += "\"A\",\"l\"\r\n\"D\",\"" + std::string(30, static_cast<char>('a' + i % 26)) + "\"\r\n";
  Write(app_dir() / "BIG.QVX", data);
  auto zaurus = Start_Zaurus({"--pace"});
  Launch({"/F:BIG.QVX", "/OPT"});
  const std::string window = Find_Window(kMain_Window, {}, 60s);
  ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
  Key(window, "Return");

  EXPECT_EQ(Exit_Code(60s), 0);
  ASSERT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(zaurus->Received(), data + "\x1A\r\n");
  const std::string log = zaurus->Log();
  const auto median = [&](const std::string& after) {
    const auto at = log.find(after + " median ");
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + after.size() + 8);
  };
  ASSERT_GE(median("after SYN"), 0) << log;
  ASSERT_GE(median("after ACK"), 0) << log;
  EXPECT_LT(median("after SYN"), 8.0) << log;
  EXPECT_LT(median("after ACK"), 8.0) << log;
}

TEST_F(Windows_E2E, SettingsModeSaveChecksThePortWritesTheIniAndEnds) {
  const int master = Hold_Com1();  // COM1 is a pseudo-terminal that the test holds
  ASSERT_GE(master, 0);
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

// A file picked in the file dialog is kept with Windows's separators, as
// one from the settings file is: Qt hands it over with "/".
TEST_F(Windows_E2E, PickedFileIsStoredWithBackslashes) {
  const int master = Hold_Com1();  // COM1, which saving checks
  ASSERT_GE(master, 0);
  Write(app_dir() / "SALES.CSV", kSales_Csv);
  Write(ini(), "MODE =  0\r\nSPEED =  5\r\nCHK_FILE = -1\r\nFILE = \r\n");
  Launch({});
  const std::string window = Find_Window(kMain_Window, {}, 60s);
  ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
  Key(window, "alt+e");  // 設定変更(&E)
  std::this_thread::sleep_for(1s);
  Key(window, "alt+f");  // 転送ﾌｧｲﾙ選択(&F)
  const std::string dialog = Find_Window("^ファイルの指定$", {}, 30s);
  ASSERT_FALSE(dialog.empty());
  // The folder as Windows names it: drive Z: is the root.
  std::string picked = "Z:" + (app_dir() / "SALES.CSV").string();
  for (char& c : picked) c = c == '/' ? '\\' : c;
  ASSERT_TRUE(Pick_File(dialog, "^ファイルの指定$", picked));
  std::this_thread::sleep_for(1s);
  Key(window, "alt+s");  // 設定保存(&S)
  std::string saved;
  for (int i = 0; i < 100 && saved.find("SALES.CSV") == std::string::npos; ++i) {
    std::this_thread::sleep_for(100ms);
    saved = Read(ini());
  }
  EXPECT_NE(saved.find("\r\nFILE = " + picked + "\r\n"), std::string::npos) << saved;
  close(master);
}

// A batch file's line reaches the program as it stands: the name keeps its
// two blanks (it is not split into arguments and joined again).
TEST_F(Windows_E2E, BatchFileLineKeepsTheBlanksOfTheName) {
  Write(app_dir() / "A  B.QVX", kViewer_Data);
  std::string exe = "Z:" + (app_dir() / "korvend.exe").string();
  for (char& c : exe) c = c == '/' ? '\\' : c;
  Write(app_dir() / "send.bat", "@\"" + exe + "\" /F:A  B.QVX /OP15\r\n");
  auto zaurus = Start_Zaurus({"--method", "cable"});
  Launch_Through_Cmd(app_dir() / "send.bat");
  // korvend.exe is a process of its own, the child of cmd.
  std::string window;
  for (int i = 0; i < 600 && window.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    window = x_display::Xdotool(display(), std::string("search --onlyvisible --name '") + kMain_Window + "'");
    window = window.substr(0, window.find('\n'));
  }
  ASSERT_FALSE(window.empty()) << "no main window (a message box means the file was not found)\n"
                               << Read(root_ / "wine.log");
  Key(window, "Return");
  EXPECT_TRUE(Exit_Code(60s).has_value()) << "the batch file ends with the program";
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(zaurus->Received(), kViewer_Data);
}

// --help of korvend.exe tells Windows's facts, to the handle it was given.
TEST_F(Windows_E2E, HelpTellsWindowsFacts) {
  Launch({"--help"});
  EXPECT_EQ(Exit_Code(60s), 0);
  const std::string text = Read(root_ / "wine.log");
  std::string app = "Z:" + app_dir().string();
  for (char& c : app) c = c == '/' ? '\\' : c;
  for (const std::string& part :
       {std::string("COMn is the device \\\\.\\COMn."), std::string("Device Manager"),
        std::string("  COM1  \\\\.\\COM1\n"), std::string("\\AppData\\Roaming\\Korvend\n"),
        "    " + app + "\n    (the program's own folder)"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  for (const char* part : {"/dev/tty", "ln -sf"}) EXPECT_EQ(text.find(part), std::string::npos) << part;
}

// Every file of the prefix's drive C: but the Windows folder, the temporary
// folders and the program's own settings and work folders, which a run of
// it makes.
void Add_Files(const fs::path& drive, const fs::path& dir, std::set<std::string>& files) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().lexically_relative(drive).generic_string();
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("/temp") != std::string::npos || lower == "windows" ||
        lower.find("appdata/roaming/korvend") != std::string::npos ||
        lower.find("appdata/local/korvend") != std::string::npos)
      continue;
    files.insert(path);
    // Wine's links into the Linux home (Desktop, Documents, ...) are not walked.
    if (!it->is_symlink(ec) && it->is_directory(ec)) Add_Files(drive, it->path(), files);
  }
}
std::set<std::string> Files_Of_Drive_C(const fs::path& drive) {
  std::set<std::string> files;
  Add_Files(drive, drive, files);
  return files;
}

// The installer, silent, in both of its modes: its files in the folder of
// the mode, a Start-menu entry, the installing user's Send to entry, the key
// under Apps & features, and nothing else on drive C:. The installed program sends a CSV file through COM1.
// The uninstaller, silent, takes away all of it, and keeps the settings.
TEST_F(Windows_E2E, InstallerInstallsInBothModesAndUninstallsCleanly) {
  const char* setup = std::getenv("KORVEND_WINDOWS_SETUP");
  if (!setup || !*setup) GTEST_SKIP() << "KORVEND_WINDOWS_SETUP names no installer (make test-windows-e2e makes it)";
  ASSERT_TRUE(fs::is_regular_file(setup)) << setup;
  const fs::path start_menu = fs::path("Microsoft") / "Windows" / "Start Menu" / "Programs" / "Korvend.lnk";
  // Windows has no Send to folder for all users: the installing user's, in both modes.
  const fs::path send_to =
      user_dir() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "SendTo" / "Korvend.lnk";
  const std::string uninstall_key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvend";
  const struct {
    const char* name;
    std::vector<std::string> switches;
    fs::path dir;
    fs::path menu_entry;
    std::string key;
  } cases[] = {
      {"current user (the default)", {"/S"}, user_dir() / "AppData" / "Local" / "Programs" / "Korvend",
       user_dir() / "AppData" / "Roaming" / start_menu, "HKCU" + uninstall_key},
      {"all users", {"/S", "/AllUsers"}, drive_c() / "Program Files" / "Korvend",
       drive_c() / "ProgramData" / start_menu, "HKLM" + uninstall_key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<std::string> before = Files_Of_Drive_C(drive_c());
    std::vector<std::string> argv{Wine_Loader(), setup};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    ASSERT_EQ(Run_In_Prefix(argv, 120s, root_ / "setup.log"), 0) << Read(root_ / "setup.log");
    for (const char* file : {"korvend.exe", "translations/qtbase_ja.qm", "LICENSE.txt", "QT-LICENSE.txt",
                             "README-ja.txt", "README-en.txt", "uninstall.exe"})
      EXPECT_TRUE(fs::is_regular_file(c.dir / file)) << file;
    EXPECT_TRUE(fs::is_regular_file(c.menu_entry));
    EXPECT_TRUE(fs::is_regular_file(send_to));
    // New: the folder and what is in it, the entry, and the folders on the
    // way to them that were not there (the per-user Programs folder of a
    // fresh profile), which stay as the system's own.
    const fs::path drive = drive_c();
    const auto within = [](const fs::path& path, const fs::path& dir) {
      const std::string relative = path.lexically_relative(dir).generic_string();
      return !relative.empty() && relative.rfind("..", 0) != 0;
    };
    std::set<std::string> on_the_way;
    int seen = 0;
    for (const std::string& file : Files_Of_Drive_C(drive)) {
      if (before.count(file)) continue;
      const fs::path path = drive / file;
      if (fs::is_directory(path) &&
          (within(c.dir, path) || within(c.menu_entry, path) || within(send_to, path))) {
        on_the_way.insert(file);
        continue;
      }
      EXPECT_TRUE(path == c.menu_entry || path == send_to || within(path, c.dir))
          << "written outside its folder: " << file;
      seen += within(path, c.dir) ? 1 : 0;
    }
    EXPECT_GE(seen, 7) << "the walk sees the folder's files";
    ASSERT_EQ(Run_In_Prefix({Wine_Loader(), "reg", "query", c.key}, 60s, root_ / "reg.log"), 0);
    const std::string values = Read(root_ / "reg.log");
    for (const char* value : {"DisplayName", "DisplayIcon", "DisplayVersion", "Publisher", "UninstallString",
                              "EstimatedSize", "the Korvend developers", "korvend.exe"})
      EXPECT_NE(values.find(value), std::string::npos) << value << "\n" << values;

    // The installed program at work.
    Write(c.dir / "SALES.CSV", kSales_Csv);
    auto zaurus = Start_Zaurus();
    Launch_At(c.dir / "korvend.exe", {"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"});
    const std::string window = Find_Window(kMain_Window, {}, 60s);
    ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
    Key(window, "Return");
    EXPECT_EQ(Exit_Code(60s), 0);
    EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
    EXPECT_TRUE(fs::is_regular_file(ini()));

    // Away again, as Apps & features does it (its UninstallString), silent.
    // The user's own file is taken away first, so that the folder can go.
    fs::remove(c.dir / "SALES.CSV");
    const std::vector<std::string> uninstall{Wine_Loader(), (c.dir / "uninstall.exe").string(),
                                             c.switches.size() > 1 ? "/AllUsers" : "/CurrentUser", "/S"};
    EXPECT_EQ(Run_In_Prefix(uninstall, 60s, root_ / "uninstall.log"), 0);
    // The uninstaller runs on from a copy of itself: wait for the folder to go.
    for (int i = 0; i < 300 && fs::exists(c.dir); ++i) std::this_thread::sleep_for(100ms);
    std::error_code ec;
    std::string left;
    if (fs::exists(c.dir))
      for (const auto& entry : fs::recursive_directory_iterator(c.dir, ec)) left += entry.path().string() + "\n";
    EXPECT_FALSE(fs::exists(c.dir)) << left;
    EXPECT_FALSE(fs::exists(c.menu_entry));
    EXPECT_FALSE(fs::exists(send_to));
    std::set<std::string> after = Files_Of_Drive_C(drive);
    for (const std::string& dir : on_the_way) after.erase(dir);
    std::string added, removed;
    for (const std::string& file : after)
      if (!before.count(file)) added += file + "\n";
    for (const std::string& file : before)
      if (!after.count(file)) removed += file + "\n";
    EXPECT_EQ(added, "") << "no file of the program's is left";
    EXPECT_EQ(removed, "") << "nothing else is taken away";
    EXPECT_NE(Run_In_Prefix({Wine_Loader(), "reg", "query", c.key}, 60s, root_ / "reg.log"), 0) << "the key is gone";
    EXPECT_TRUE(fs::is_regular_file(ini())) << "the settings stay";
  }
}

// The installer's exit statuses of a run that changed nothing
// (packaging/windows/korvend.nsi).
constexpr int kSetup_Korvend_Running = 3;
constexpr int kSetup_Other_Install = 4;
const std::string kUninstall_Key = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvend";

// The files of a folder, each with its size and a hash of its bytes (short,
// so that a failure prints a readable list, not the program's bytes).
std::map<std::string, std::string> Folder_Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = Read(entry.path());
    files[entry.path().lexically_relative(dir).generic_string()] =
        std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
  }
  return files;
}

// While the installed korvend.exe runs, neither the installer nor the
// uninstaller, silent, touches a file or the key: they end with their own
// status. NSIS's uninstaller, as Apps & features starts it, hands over to a
// copy of itself and ends at once with 0: that copy (its command line has
// _?=) is waited for; in place (_?=) the status is the uninstaller's own.
// Once the copy has ended, both go through.
TEST_F(Windows_E2E, RunningCopyKeepsTheInstallerAndTheUninstallerAway) {
  const char* setup = std::getenv("KORVEND_WINDOWS_SETUP");
  if (!setup || !*setup) GTEST_SKIP() << "KORVEND_WINDOWS_SETUP names no installer (make test-windows-e2e makes it)";
  const fs::path dir = user_dir() / "AppData" / "Local" / "Programs" / "Korvend";
  const std::string key = "HKCU" + kUninstall_Key;
  ASSERT_EQ(Run_In_Prefix({Wine_Loader(), setup, "/S"}, 120s, root_ / "setup.log"), 0) << Read(root_ / "setup.log");
  Launch_At(dir / "korvend.exe", {});
  ASSERT_FALSE(Main_Window().empty()) << Read(root_ / "wine.log");
  // What a new install would undo: the version in the key, a text of the folder.
  ASSERT_EQ(Run_In_Prefix({Wine_Loader(), "reg", "add", key, "/v", "DisplayVersion", "/d", "0.0", "/f"}, 60s,
                          root_ / "reg.log"),
            0);
  Write(dir / "README-en.txt", "changed\r\n");
  const auto contents = Folder_Contents(dir);
  ASSERT_TRUE(contents.count("korvend.exe") && contents.count("uninstall.exe"));
  const std::string uninstall = (dir / "uninstall.exe").string();

  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::optional<int> status;  // nothing: NSIS's launcher, whose copy is waited for
  } runs[] = {
      {"the installer", {Wine_Loader(), setup, "/S"}, kSetup_Korvend_Running},
      {"the installer for all users", {Wine_Loader(), setup, "/S", "/AllUsers"}, kSetup_Korvend_Running},
      {"the uninstaller in place", {Wine_Loader(), uninstall, "/CurrentUser", "/S", "_?=" + On_Drive_C(dir)},
       kSetup_Korvend_Running},
      {"the uninstaller as Apps & features starts it", {Wine_Loader(), uninstall, "/CurrentUser", "/S"}, 0},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    EXPECT_EQ(Run_In_Prefix(run.argv, 120s, root_ / "run.log"), run.status) << Read(root_ / "run.log");
    EXPECT_TRUE(Prefix_Processes_End("_?=", 60s)) << "the uninstaller's copy ended";
    EXPECT_EQ(Folder_Contents(dir), contents) << "the folder is as it was";
    EXPECT_NE(Reg_Query(key, "DisplayVersion").find("0.0"), std::string::npos) << "the key is as it was";
    EXPECT_FALSE(fs::exists(drive_c() / "Program Files" / "Korvend"));
  }

  // The copy ends (killed at once); then both go through.
  Exit_Code(1ms);
  EXPECT_EQ(Run_In_Prefix({Wine_Loader(), setup, "/S"}, 120s, root_ / "setup.log"), 0) << Read(root_ / "setup.log");
  EXPECT_EQ(Reg_Query(key, "DisplayVersion").find("0.0"), std::string::npos) << "the key is written anew";
  EXPECT_NE(Read(dir / "README-en.txt"), "changed\r\n") << "the files are replaced";
  EXPECT_EQ(Run_In_Prefix({Wine_Loader(), uninstall, "/CurrentUser", "/S"}, 60s, root_ / "run.log"), 0);
  EXPECT_TRUE(Prefix_Processes_End("_?=", 60s));
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(Reg_Query(key), "") << "the key is gone";
}

// One install at a time: a silent install for the other mode than the one
// there fails and changes nothing; without a mode, it updates the one there.
TEST_F(Windows_E2E, SilentInstallOfTheOtherModeIsRefused) {
  const char* setup = std::getenv("KORVEND_WINDOWS_SETUP");
  if (!setup || !*setup) GTEST_SKIP() << "KORVEND_WINDOWS_SETUP names no installer (make test-windows-e2e makes it)";
  const struct Mode {
    const char* name;
    const char* option;
    fs::path dir;
    std::string key;
  } all_users{"all users", "/AllUsers", drive_c() / "Program Files" / "Korvend", "HKLM" + kUninstall_Key},
      current_user{"the current user", "/CurrentUser", user_dir() / "AppData" / "Local" / "Programs" / "Korvend",
                   "HKCU" + kUninstall_Key};
  const struct {
    const Mode& there;
    const Mode& other;
  } cases[] = {{all_users, current_user}, {current_user, all_users}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("installed for ") + c.there.name);
    ASSERT_EQ(Run_In_Prefix({Wine_Loader(), setup, "/S", c.there.option}, 120s, root_ / "setup.log"), 0)
        << Read(root_ / "setup.log");
    ASSERT_NE(Reg_Query(c.there.key), "");
    const auto contents = Folder_Contents(c.there.dir);

    EXPECT_EQ(Run_In_Prefix({Wine_Loader(), setup, "/S", c.other.option}, 120s, root_ / "setup.log"),
              kSetup_Other_Install);
    EXPECT_FALSE(fs::exists(c.other.dir));
    EXPECT_EQ(Reg_Query(c.other.key), "");
    EXPECT_EQ(Folder_Contents(c.there.dir), contents);
    EXPECT_NE(Reg_Query(c.there.key), "");

    EXPECT_EQ(Run_In_Prefix({Wine_Loader(), setup, "/S"}, 120s, root_ / "setup.log"), 0) << "the mode of the one there";
    EXPECT_FALSE(fs::exists(c.other.dir));
    EXPECT_EQ(Reg_Query(c.other.key), "");
    EXPECT_NE(Reg_Query(c.there.key), "");

    EXPECT_EQ(Run_In_Prefix({Wine_Loader(), (c.there.dir / "uninstall.exe").string(), c.there.option, "/S"}, 60s,
                            root_ / "run.log"),
              0);
    EXPECT_TRUE(Prefix_Processes_End("_?=", 60s));
    EXPECT_FALSE(fs::exists(c.there.dir));
    EXPECT_EQ(Reg_Query(c.there.key), "");
  }
}

// Interactive, over an install for all users, an install for the current
// user offers to remove that one; said yes to, it removes it with its
// uninstaller and goes on through its pages; its finish page starts the
// installed program (through Explorer: the installer runs with an
// administrator's rights under Wine). The pages are stepped through with
// Return, the default button of each.
TEST_F(Windows_E2E, InstallerRemovesTheOtherModeWhenAskedAndStartsKorvendAtTheEnd) {
  const char* setup = std::getenv("KORVEND_WINDOWS_SETUP");
  if (!setup || !*setup) GTEST_SKIP() << "KORVEND_WINDOWS_SETUP names no installer (make test-windows-e2e makes it)";
  const fs::path all_users_dir = drive_c() / "Program Files" / "Korvend";
  const fs::path dir = user_dir() / "AppData" / "Local" / "Programs" / "Korvend";
  ASSERT_EQ(Run_In_Prefix({Wine_Loader(), setup, "/S", "/AllUsers"}, 120s, root_ / "setup.log"), 0);
  ASSERT_TRUE(fs::exists(all_users_dir / "korvend.exe"));

  Launch_At(setup, {"/CurrentUser"});
  const std::string title = "^Korvend .* Setup$";  // the prefix's language is English
  const std::string question = Find_Window(title, {}, 60s);
  ASSERT_FALSE(question.empty()) << "no question about the install for all users";
  Key(question, "Return");  // Yes
  ASSERT_TRUE(Gone(question, title, 30s));
  const std::string wizard = Find_Window(title, {question}, 60s);
  ASSERT_FALSE(wizard.empty());
  EXPECT_FALSE(fs::exists(all_users_dir)) << "removed before the first page";
  EXPECT_EQ(Reg_Query("HKLM" + kUninstall_Key), "");
  // Welcome, licence, mode (the current user's, as asked), folder: Install.
  for (int page = 0; page < 4; ++page) {
    std::this_thread::sleep_for(1500ms);
    Key(wizard, "Return");
  }
  for (int i = 0; i < 600 && Reg_Query("HKCU" + kUninstall_Key).empty(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_NE(Reg_Query("HKCU" + kUninstall_Key), "");
  std::this_thread::sleep_for(1500ms);
  Key(wizard, "Return");  // Finish, with "Run Korvend" ticked
  EXPECT_EQ(Exit_Code(60s), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "korvend.exe"));

  // The program runs, started by Explorer, not by the installer. (Its window
  // is not waited for: when this test runs alone, this is the first start of
  // korvend.exe in a fresh prefix, and such a first start was seen to show
  // no window for minutes, with korvend.exe of before the running mark too;
  // the next start showed it at once.)
  std::vector<pid_t> started;
  for (int i = 0; i < 600 && started.empty(); ++i) {
    std::this_thread::sleep_for(100ms);
    started = Prefix_Processes(On_Drive_C(dir / "korvend.exe"), true);
  }
  EXPECT_EQ(started.size(), 1u) << "the finish page started the installed korvend.exe";
  for (const pid_t pid : started) kill(pid, SIGKILL);
  EXPECT_TRUE(Prefix_Processes_End(On_Drive_C(dir / "korvend.exe"), 30s));

  EXPECT_EQ(Run_In_Prefix({Wine_Loader(), (dir / "uninstall.exe").string(), "/CurrentUser", "/S"}, 60s,
                          root_ / "run.log"),
            0);
  EXPECT_TRUE(Prefix_Processes_End("_?=", 60s));
  EXPECT_FALSE(fs::exists(dir));
}

// A Linux command run to its end (at most 10 seconds); true when it succeeded.
bool Run_Linux(const std::vector<std::string>& argv, const fs::path& log) {
  const pid_t pid = process::Spawn(argv, process::Plain_Environment(), log.string());
  return process::Wait_Exit(pid, std::chrono::seconds(10)) == 0;
}

// A program folder that the user cannot write (as C:\Program Files is for
// an ordinary user; here a read-only bind mount, as the tests run as root):
// the work files go to %LOCALAPPDATA%\Korvend, the /F: file is taken from
// there, and --help names it.
TEST_F(Windows_E2E, ReadOnlyProgramFolderWorksInLocalAppData) {
  const fs::path source = root_ / "ro-source";
  const fs::path folder = root_ / "read-only";
  fs::create_directories(source);
  fs::create_directories(folder);
  fs::copy_file(app_dir() / "korvend.exe", source / "korvend.exe");
  const fs::path log = root_ / "mount.log";
  if (!Run_Linux({"/bin/mount", "--bind", source.string(), folder.string()}, log))
    GTEST_SKIP() << "no read-only folder can be made here (mount needs root): " << Read(log);
  struct Unmount {
    fs::path folder, log;
    // Lazily: a program still running from it does not keep it.
    ~Unmount() { Run_Linux({"/bin/umount", "-l", folder.string()}, log); }
  } unmount{folder, log};
  ASSERT_TRUE(Run_Linux({"/bin/mount", "-o", "remount,ro,bind", folder.string()}, log)) << Read(log);
  ASSERT_FALSE(std::ofstream(folder / "probe").good()) << "the folder is still writable";

  const fs::path local = user_dir() / "AppData" / "Local" / "Korvend";
  std::error_code ec;
  fs::remove_all(local, ec);
  Write(local / "SALES.CSV", kSales_Csv);
  auto zaurus = Start_Zaurus();
  Launch_At(folder / "korvend.exe", {"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"});
  const std::string window = Find_Window(kMain_Window, {}, 60s);
  ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
  Key(window, "Return");
  EXPECT_EQ(Exit_Code(60s), 0);
  EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  EXPECT_TRUE(fs::exists(local / "korvend.tmp")) << "the work files are there";

  Launch_At(folder / "korvend.exe", {"--help"});
  EXPECT_EQ(Exit_Code(60s), 0);
  const std::string help = Read(root_ / "wine.log");
  EXPECT_NE(help.find("\\AppData\\Local\\Korvend\n    (per-user"), std::string::npos) << help;
}

// The zip unpacks into a folder of its own, and the program runs from there.
TEST_F(Windows_E2E, ZipUnpacksAndRuns) {
  const char* zip = std::getenv("KORVEND_WINDOWS_ZIP");
  if (!zip || !*zip) GTEST_SKIP() << "KORVEND_WINDOWS_ZIP names no zip (make test-windows-e2e makes it)";
  const fs::path unpacked = root_ / "unpacked";
  const pid_t unzip = process::Spawn({"/usr/bin/unzip", "-q", zip, "-d", unpacked.string()},
                                     process::Plain_Environment(), (root_ / "unzip.log").string());
  ASSERT_EQ(process::Wait_Exit(unzip, 60s), 0) << Read(root_ / "unzip.log");
  const fs::path dir = unpacked / fs::path(zip).stem();
  for (const char* file :
       {"korvend.exe", "translations/qtbase_ja.qm", "LICENSE.txt", "QT-LICENSE.txt", "README-ja.txt", "README-en.txt"})
    EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
  EXPECT_NE(Read(dir / "QT-LICENSE.txt").find("GNU LESSER GENERAL PUBLIC LICENSE"), std::string::npos);

  Write(dir / "DATA.QVX", kViewer_Data);
  auto zaurus = Start_Zaurus({"--method", "cable"});
  Launch_At(dir / "korvend.exe", {"/F:DATA.QVX", "/OP15"});
  const std::string window = Find_Window(kMain_Window, {}, 60s);
  ASSERT_FALSE(window.empty()) << Read(root_ / "wine.log");
  Key(window, "Return");
  EXPECT_EQ(Exit_Code(60s), 0);
  EXPECT_EQ(zaurus->Received(), kViewer_Data);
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

// The Windows form of a path of this machine: drive Z: is the root.
std::string Windows_Path(const fs::path& path) {
  std::string name = "Z:" + path.string();
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

// The cable method at the saved speed, which the simulated Zaurus takes by
// default with --method cable.
constexpr const char* kCable_Ini =
    "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\n"
    "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\nIR =  0\r\n";

// A port assigned on the settings screen: the line "COM1=\\.\COM12" of
// PORTS.INI makes a send on COM1 open COM12, the prefix's link com12 to the
// simulated Zaurus. The prefix's COM1 leads to no device in this test, so
// only the assignment reaches it.
TEST_F(Windows_E2E, AnAssignedPortSendsOnTheDeviceItNames) {
  Write(settings_dir() / "PORTS.INI", "COM1=\\\\.\\COM12\r\n");
  Write(app_dir() / "DATA.QVX", kViewer_Data);
  Zaurus zaurus(root_, root_, {"--method", "cable"});  // its pty linked as the test's com1
  ASSERT_TRUE(zaurus.Ready()) << zaurus.Log();
  ASSERT_FALSE(fs::exists(com1())) << "COM1 itself leads nowhere";
  const fs::path com12 = drive_c().parent_path() / "dosdevices" / "com12";
  std::error_code ec;
  fs::remove(com12, ec);
  fs::create_symlink(root_ / "com1", com12, ec);
  ASSERT_FALSE(ec) << com12 << ": " << ec.message();
  struct Unlink {
    fs::path link;
    ~Unlink() {
      std::error_code ignored;
      fs::remove(link, ignored);
    }
  } unlink_com12{com12};

  Launch({"/F:DATA.QVX", "/OP15"});
  const std::string window = Main_Window();
  ASSERT_FALSE(window.empty()) << Program_Log();
  Key(window, "Return");
  EXPECT_EQ(Exit_Code(kSend_Limit), 0) << Program_Log();
  EXPECT_EQ(zaurus.Status(), 0) << zaurus.Log();
  EXPECT_EQ(zaurus.Received(), kViewer_Data);
}

// A second start with a file, under Wine: it hands the file to the first
// instance of the same program folder over the local server (a named pipe)
// and ends with 0, without a message; one without a file brings the first
// to the front and ends with 0 as well. The first then sends the file it
// was handed.
TEST_F(Windows_E2E, ASecondStartHandsItsFileToTheFirstAndEnds) {
  Write(ini(), kCable_Ini);
  const fs::path file = root_ / "docs" / "DATA.QVX";  // outside the program's folder
  Write(file, kViewer_Data);
  auto zaurus = Start_Zaurus({"--method", "cable"});
  Launch({});
  const std::string window = Main_Window();
  ASSERT_FALSE(window.empty()) << Program_Log();
  const pid_t first = pid_;
  struct Ender {  // the first instance ends with the test, however it ends
    pid_t pid;
    ~Ender() {
      if (pid > 0) process::Wait_Exit(pid, std::chrono::milliseconds(1));
    }
  } ender{first};

  Launch({Windows_Path(file)});
  EXPECT_EQ(Exit_Code(kSend_Limit), 0) << "a box here says the folder is in use: the hand-over failed\n"
                                       << Program_Log();
  Launch({});
  EXPECT_EQ(Exit_Code(kSend_Limit), 0) << Program_Log();

  pid_ = first;
  Key(window, "Return");  // 送信開始, with the handed file
  EXPECT_EQ(zaurus->Status(kSend_Limit), 0) << zaurus->Log();
  EXPECT_EQ(zaurus->Received(), kViewer_Data) << "the first instance took the handed file";
  Key(window, "Escape");  // 終了
  EXPECT_EQ(Exit_Code(kSend_Limit), 0);
  ender.pid = -1;
  EXPECT_EQ(Read(ini()), kCable_Ini) << "the handed file is no setting";
}

// A first instance that cannot answer (stopped): the second start gives up
// at its bound and says that the folder is in use, as without a server.
TEST_F(Windows_E2E, ASecondStartWhoseFirstDoesNotAnswerSaysTheFolderIsInUse) {
  const fs::path file = root_ / "docs" / "DATA.QVX";
  Write(file, kViewer_Data);
  Launch({});
  ASSERT_FALSE(Main_Window().empty()) << Program_Log();
  const pid_t first = pid_;
  struct Ender {
    pid_t pid;
    ~Ender() {
      if (pid > 0) {
        kill(pid, SIGCONT);
        process::Wait_Exit(pid, std::chrono::milliseconds(1));
      }
    }
  } ender{first};
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  Launch({Windows_Path(file)});
  const std::string box = Find_Window(kMessage_Box, {}, 60s);
  ASSERT_FALSE(box.empty()) << Program_Log();
  Key(box, "Return");
  EXPECT_EQ(Exit_Code(30s), 2);
}

}  // namespace
}  // namespace korvend::test
