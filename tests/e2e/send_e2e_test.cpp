// From the send button to the data on the Zaurus, as a user does it: the
// built program as a process on a virtual X display, driven with keys, and
// the simulated Zaurus (tools/zaurus_sim) on a pseudo-terminal that the
// settings directory maps to COM1. Every wait is bounded. The cases that
// korvend.exe under Wine runs too are in program_cases.h; here are the rig
// they run with on Linux and the cases of the Linux program alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_cases.h"
#include "support/program_process.h"
#include "support/sjis.h"

namespace korvend::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process::Read;

// What the cases of program_cases.h need: the Linux program, its own
// settings directory mapping COM1 to the simulator's pty.
class E2E_Rig : public Program_Process_Test {
 protected:
  static constexpr std::chrono::seconds kSend_Limit{40};

  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }
  std::unique_ptr<Zaurus> Start_Zaurus(std::vector<std::string> options = {}) {
    auto z = std::make_unique<Zaurus>(settings_dir(), root_, std::move(options));
    EXPECT_TRUE(z->Ready()) << z->Log();
    return z;
  }
  std::string Main_Window() { return Find_Window(kMain_Window); }
  // TearDown prints the program's output when a test failed.
  std::string Program_Log() const { return {}; }

  // ﾃｷｽﾄﾃﾞｰﾀ変換(&T) in `window`: `file` picked in the real file dialog, and
  // the title MEMO typed over the one offered.
  void Convert_As_Memo(const std::string& window, const fs::path& file) {
    Key(window, "alt+t");  // ﾃｷｽﾄﾃﾞｰﾀ変換(&T)
    const std::string dialog = Find_Window("^ファイルの指定$");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(Pick_File(dialog, "^ファイルの指定$", file.string()));
    const std::string title = Find_Window("^ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力$");
    ASSERT_FALSE(title.empty());
    Key(title, "ctrl+a");
    Type(title, "MEMO");
    Key(title, "Return");
    ASSERT_TRUE(Gone(title, "^ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力$"));
  }
};

}  // namespace
}  // namespace korvend::test

#define KORVEND_E2E Send_E2E
#include "e2e/program_cases.h"

namespace korvend::test {
namespace {

// A text file picked in the real file dialog converts and is sent, also one
// named with é and ß in a folder named so; the program waits on the first
// screen until it is closed. What arrives is written out byte for byte, the
// rows of 36 bytes and "W","36" too: the bytes on the wire, pinned on purpose.
TEST_F(Send_E2E, TextConversionThenSend) {
  const struct {
    const char* name;
    const char* folder;
    const char* file;
    std::string text;
    std::string arrives;
  } cases[] = {
      {"plain names", "docs", "notes.txt", "Meeting notes\r\n\r\n" + std::string(40, 'x') + "\r\n",
       "\"F\",\"1\",\" \",\"MEMO               TIME\",\"1\",\"4\"\r\n\"W\",\"36\"\r\n"
       "\"A\",\"l\"\r\n\"D\",\"Meeting notes\"\r\n\"A\",\"l\"\r\n\"D\",\" \"\r\n"
       "\"A\",\"l\"\r\n\"D\",\"" +
           std::string(36, 'x') + "\"\r\n\"A\",\"l\"\r\n\"D\",\"xxxx\"\r\n" + kEnd_Mark},
      {"accented names", reinterpret_cast<const char*>(u8"josé"), reinterpret_cast<const char*>(u8"straße.txt"),
       "abc\r\n",
       "\"F\",\"1\",\" \",\"MEMO               TIME\",\"1\",\"1\"\r\n\"W\",\"36\"\r\n"
       "\"A\",\"l\"\r\n\"D\",\"abc\"\r\n" +
           kEnd_Mark},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(root_ / c.folder);
    const fs::path notes = root_ / c.folder / c.file;
    Write(notes, c.text);
    Write(ini(), "MODE = 1\r\nPORT = 0\r\nSPEED = 5\r\n");
    auto zaurus = Start_Zaurus();
    Launch({});
    const std::string window = Find_Window(kMain_Window);
    ASSERT_FALSE(window.empty());

    ASSERT_NO_FATAL_FAILURE(Convert_As_Memo(window, notes));

    Key(window, "Return");  // 送信開始: the converted text, unchanged
    EXPECT_EQ(zaurus->Status(40s), 0) << zaurus->Log();
    EXPECT_EQ(Without_Time(zaurus->Received()), c.arrives);

    // Interactive: the program waits on the first screen until it is closed.
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
    Key(window, "Escape");
    EXPECT_EQ(Exit_Code(), 0);
  }
}

// The program directory, the settings directory and the file sent all carry
// a name that CP932 cannot hold, or one of raw CP932 bytes (not UTF-8).
struct Place {
  const char* label;
  std::string name;
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.label; }

class Send_E2E_Named : public Send_E2E, public ::testing::WithParamInterface<Place> {
 protected:
  void SetUp() override {
    place_ = GetParam().name;
    Send_E2E::SetUp();
  }
};

TEST_P(Send_E2E_Named, CsvInSendModeFromSuchDirectories) {
  const std::string file = place_ + ".csv";
  Write(app_dir() / file, "a,b\r\n1,2\r\n");
  auto zaurus = Start_Zaurus({"--method", "cable"});
  Launch({"/F:" + file, "/CSV", "/T:X", "/OP15"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(None_For(kMessage_Box, std::chrono::milliseconds(300))) << "no message at start-up";
  EXPECT_EQ(Read(ini()).substr(0, 11), "MODE =  0\r\n");  // created in the settings directory
  Key(window, "Return");

  EXPECT_EQ(Exit_Code(40s), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()),
            "\"F\",\"1\",\" \",\"X                  TIME\",\"2\",\"2\"\r\n\"W\",\"1\",\"1\"\r\n"
            "\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"1\",\"2\"\r\n");
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
  EXPECT_TRUE(fs::exists(app_dir() / file));
}

// Ends from outside: the program is told to end (a signal), or its window
// goes (destroyed by another client, the display's connection killed). Each
// ends the program itself (an exit status, no death by the signal) with the
// code that says why, the port's exclusive flag cleared, and the work file
// as a failed send leaves it.
class Send_E2E_Ended : public Send_E2E {
 protected:
  struct End {
    bool exited = false;  // by its own exit, not killed
    int code = -1;        // the exit status, or the signal that killed it
  };
  // Waits at most `limit` for the program's end; kills it after that.
  End Wait_End(std::chrono::milliseconds limit) {
    End end;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        end.exited = WIFEXITED(status);
        end.code = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
        return end;
      }
      std::this_thread::sleep_for(20ms);
    }
    return end;  // TearDown kills it
  }
  // A descriptor of the simulator's pty (COM1) of the test's own, which
  // keeps the pty there when the simulator ends with the line. (The tests
  // run as root, whom the exclusive flag lets in.)
  struct Pty_Watch {
    explicit Pty_Watch(const fs::path& link)
        : fd(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~Pty_Watch() {
      if (fd >= 0) ::close(fd);
    }
    // Whether somebody holds the pty exclusive; nothing when it cannot be told.
    std::optional<bool> Exclusive() const {
      int exclusive = 0;
      if (fd < 0 || ::ioctl(fd, TIOCGEXCL, &exclusive) != 0) return std::nullopt;
      return exclusive != 0;
    }
    int fd;
  };
};

TEST_F(Send_E2E_Ended, DuringATransferThePortIsPutBack) {
  const struct {
    const char* name;
    int signal_number;      // sent to the program; 0: the window goes instead
    const char* x_command;  // xdotool's for the window
    int code;
  } cases[] = {
      {"SIGTERM", SIGTERM, nullptr, 143},
      {"SIGINT", SIGINT, nullptr, 130},
      {"SIGHUP", SIGHUP, nullptr, 129},
      {"the window destroyed", 0, "windowclose", 4},
      {"the display's connection killed", 0, "windowkill", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(app_dir() / "DATA.QVX", kViewer_Data);
    auto zaurus = Start_Zaurus({"--no-syn", "1"});
    ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:DATA.QVX", "/OPT"}));
    ASSERT_TRUE(Logged(*zaurus, "connection request")) << zaurus->Log();
    const Pty_Watch pty(settings_dir() / "com1");
    if (::geteuid() != 0) {
      EXPECT_LT(pty.fd, 0) << "the program holds the port exclusive";
      GTEST_SKIP() << "the flag is looked at as root";
    }
    EXPECT_EQ(pty.Exclusive(), std::optional<bool>(true)) << "the program holds the port meanwhile";
    if (c.signal_number != 0) {
      ASSERT_EQ(::kill(pid_, c.signal_number), 0);
    } else {
      x_display::Xdotool(xvfb_.display, std::string(c.x_command) + " " + window_);
    }
    const End end = Wait_End(20s);
    EXPECT_TRUE(end.exited) << "ended by " << end.code;
    EXPECT_EQ(end.code, c.code);
    EXPECT_EQ(pty.Exclusive(), std::optional<bool>(false)) << "the flag cleared";
    EXPECT_EQ(Read(app_dir() / "KORVEND.DOW"), kViewer_Data) << "kept, as after a failed send";
    EXPECT_FALSE(fs::exists(app_dir() / "korvend.tmp"));
  }
}

// A signal while a large CSV converts: the conversion stops, its files are
// removed, nothing is sent. Then one left by a run that was killed outright
// is removed by the next start.
TEST_F(Send_E2E_Ended, DuringAConversionItsWorkFilesGo) {
  // As many lines as a CSV may have, and wide ones: the conversion runs a
  // good while.
  std::string line;
  for (int column = 0; column < 30; ++column) line += "abcdefghij,";
  line.back() = '\r';
  line += '\n';
  std::string rows;
  for (int i = 0; i < 32000; ++i) rows += line;
  Write(app_dir() / "BIG.CSV", rows);
  const fs::path work = app_dir() / "korvend.tmp";
  const fs::path fresh = app_dir() / "KORVEND.DOW.new";
  auto zaurus = Start_Zaurus();
  ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:BIG.CSV", "/CSV", "/T:X", "/OPT"}));
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    seen = fs::exists(work) || fs::exists(fresh);
    if (!seen) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(seen) << "no conversion under way";
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  const End end = Wait_End(20s);
  EXPECT_TRUE(end.exited) << "ended by " << end.code;
  EXPECT_EQ(end.code, 143);
  for (const fs::path& path : {work, fresh, app_dir() / "KORVEND.DOW"})
    EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(zaurus->Received().empty());

  // Killed outright: nothing of the program removes its files; the next
  // start does.
  ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:BIG.CSV", "/CSV", "/T:X", "/OPT"}));
  seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    seen = fs::exists(work);
    if (!seen) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(seen) << "no conversion under way";
  ASSERT_EQ(::kill(pid_, SIGKILL), 0);
  EXPECT_FALSE(Wait_End(20s).exited);
  ASSERT_TRUE(fs::exists(work));
  Launch({"/F:BIG.CSV", "/CSV", "/T:X", "/OPT"});
  ASSERT_FALSE(Main_Window().empty());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(fresh));
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  EXPECT_EQ(Wait_End(20s).code, 143);
}

INSTANTIATE_TEST_SUITE_P(Names, Send_E2E_Named,
                         ::testing::Values(Place{"e_acute", reinterpret_cast<const char*>(u8"josé")},
                                           Place{"sharp_s", reinterpret_cast<const char*>(u8"straße")},
                                           Place{"emoji", reinterpret_cast<const char*>(u8"\U0001F600")},
                                           Place{"raw_cp932", "\x94\x84\x8F\xE3"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace korvend::test
