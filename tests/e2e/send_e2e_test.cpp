// From the send button to the data on the Zaurus, as a user does it: the
// built program as a process on a virtual X display, driven with keys, and
// the simulated Zaurus (tools/zaurus_sim) on a pseudo-terminal that the
// settings directory maps to COM1. Every wait is bounded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_process.h"
#include "support/sjis.h"

namespace korvend::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process::Read;

constexpr const char* kMain_Window = "Tessaly QVX \\(Ver1\\.5\\)$";
constexpr const char* kMessage_Box = "^Tessaly QVX Ver1\\.5$";
const std::string kEnd_Mark("\x1A\x0D\x0A", 3);

// A small viewer data file.
const std::string kViewer_Data =
    "\"F\",\"1\",\" \",\"DATA               1996/07/21 09:05\",\"1\",\"2\"\r\n"
    "\"W\",\"8\"\r\n\"A\",\"l\"\r\n\"D\",\"abcd\"\r\n\"A\",\"l\"\r\n\"D\",\"efghijkl\"\r\n";

// The simulated Zaurus for one transfer, linked as COM1 in `dir`.
class Zaurus {
 public:
  Zaurus(const fs::path& dir, const fs::path& work, std::vector<std::string> options)
      : dir_(dir), work_(work) {
    std::vector<std::string> argv = {ZAURUS_SIM, "--dir",    dir.string(), "--port", "1",
                                     "--out",    out_path(), "--timeout",  "60"};
    argv.insert(argv.end(), options.begin(), options.end());
    fs::remove(out_path());
    pid_ = process::Spawn(argv, process::Plain_Environment(), (work_ / "sim.log").string());
    std::error_code ec;
    for (int i = 0; i < 250 && !fs::is_symlink(fs::symlink_status(dir / "com1", ec)); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    ready_ = fs::is_symlink(fs::symlink_status(dir / "com1", ec));
  }
  ~Zaurus() {
    if (pid_ > 0 && !status_) process::Wait_Exit(pid_, 1ms);
  }

  bool Ready() const { return ready_; }
  // The exit status (0: the transfer arrived whole), waiting at most `limit`.
  std::optional<int> Status(std::chrono::milliseconds limit = 30s) {
    if (!status_ && pid_ > 0) status_ = process::Wait_Exit(pid_, limit);
    return status_;
  }
  std::string Received() const { return Read(out_path()); }
  std::string Log() const { return Read(work_ / "sim.log"); }

 private:
  std::string out_path() const { return (work_ / "received.bin").string(); }
  fs::path dir_;
  fs::path work_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::optional<int> status_;
};

class Send_E2E : public Program_Process_Test {
 protected:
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
  // Presses Return on the next message box (one not in `seen`) and adds it.
  bool Confirm_Box(std::set<std::string>& seen) {
    const std::string box = Find_Window(kMessage_Box, seen, 30s);
    if (box.empty()) return false;
    seen.insert(box);
    Key(box, "Return");
    return Gone(box, kMessage_Box);
  }
};

// The viewer data with the time stamp of its header replaced by "TIME".
std::string Without_Time(std::string data) {
  constexpr std::size_t kAt = 13 + 18 + 1;  // "F","1"," "," then the title and a blank
  if (data.size() > kAt + 16 && data[kAt + 4] == '/' && data[kAt + 13] == ':') data.replace(kAt, 16, "TIME");
  return data;
}

TEST_F(Send_E2E, CsvInSendModeArrivesAndTheProgramEnds) {
  Write(app_dir() / "SALES.CSV", Sjis(u8"品名,数量\r\nペン,12\r\n"));
  auto zaurus = Start_Zaurus();
  Launch({"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  Key(window, "Return");  // 送信開始

  EXPECT_EQ(Exit_Code(40s), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()),
            Sjis(u8"\"F\",\"1\",\" \",\"SALES              TIME\",\"2\",\"2\"\r\n"
                 u8"\"W\",\"4\",\"4\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"品名\",\"数量\"\r\n"
                 u8"\"A\",\"l\",\"l\"\r\n\"D\",\"ペン\",\"12\"\r\n") +
                kEnd_Mark);
  EXPECT_NE(zaurus->Log().find("odd parity"), std::string::npos) << zaurus->Log();
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
  EXPECT_TRUE(fs::exists(app_dir() / "SALES.CSV"));
}

TEST_F(Send_E2E, ViewerDataOverTheCable) {
  Write(app_dir() / "DATA.QVX", kViewer_Data);
  auto zaurus = Start_Zaurus({"--method", "cable"});
  Launch({"/F:DATA.QVX", "/OP15"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  Key(window, "Return");

  EXPECT_EQ(Exit_Code(40s), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(zaurus->Received(), kViewer_Data);
  EXPECT_NE(zaurus->Log().find("9600 bit/s"), std::string::npos) << zaurus->Log();
  EXPECT_NE(zaurus->Log().find("XON/XOFF"), std::string::npos) << zaurus->Log();
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
}

TEST_F(Send_E2E, CanFromTheZaurusThenASecondPressSendsAgain) {
  Write(app_dir() / "DATA.QVX", kViewer_Data);
  auto refusing = Start_Zaurus({"--can-syn", "1"});
  Launch({"/F:DATA.QVX", "/OPT"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  Key(window, "Return");

  // The Zaurus's cancel, then the failed transfer: two boxes, one after the other.
  std::set<std::string> seen;
  ASSERT_TRUE(Confirm_Box(seen));
  ASSERT_TRUE(Confirm_Box(seen));
  EXPECT_TRUE(None_For(kMessage_Box, 1s)) << "no third box";
  EXPECT_EQ(refusing->Status(), 1) << refusing->Log();
  EXPECT_NE(refusing->Log().find("CAN"), std::string::npos) << refusing->Log();
  EXPECT_EQ(Read(app_dir() / "KORVEND.DOW"), kViewer_Data) << "the work file is kept";
  EXPECT_FALSE(Windows(kMain_Window).empty()) << "the program goes on";

  // The first screen is back: Enter sends the kept work file.
  auto zaurus = Start_Zaurus();
  Key(window, "Return");
  EXPECT_EQ(Exit_Code(40s), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(zaurus->Received(), kViewer_Data + kEnd_Mark);
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
}

TEST_F(Send_E2E, TextConversionThenSend) {
  fs::create_directories(root_ / "docs");
  const fs::path notes = root_ / "docs" / "notes.txt";
  Write(notes, "Meeting notes\r\n\r\n" + std::string(40, 'x') + "\r\n");
  Write(ini(), "MODE = 1\r\nPORT = 0\r\nSPEED = 5\r\n");
  auto zaurus = Start_Zaurus();
  Launch({});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());

  Key(window, "alt+t");  // ﾃｷｽﾄﾃﾞｰﾀ変換(&T)
  const std::string dialog = Find_Window("^ファイルの指定$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_TRUE(Pick_File(dialog, "^ファイルの指定$", notes.string()));
  const std::string title = Find_Window("^ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力$");
  ASSERT_FALSE(title.empty());
  Key(title, "ctrl+a");
  Type(title, "MEMO");
  Key(title, "Return");
  ASSERT_TRUE(Gone(title, "^ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力$"));

  Key(window, "Return");  // 送信開始: the converted text, unchanged
  EXPECT_EQ(zaurus->Status(40s), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()),
            "\"F\",\"1\",\" \",\"MEMO               TIME\",\"1\",\"4\"\r\n\"W\",\"36\"\r\n"
            "\"A\",\"l\"\r\n\"D\",\"Meeting notes\"\r\n\"A\",\"l\"\r\n\"D\",\" \"\r\n"
            "\"A\",\"l\"\r\n\"D\",\"" +
                std::string(36, 'x') + "\"\r\n\"A\",\"l\"\r\n\"D\",\"xxxx\"\r\n" + kEnd_Mark);

  // Interactive: the program waits on the first screen until it is closed.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
  Key(window, "Escape");
  EXPECT_EQ(Exit_Code(), 0);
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

INSTANTIATE_TEST_SUITE_P(Names, Send_E2E_Named,
                         ::testing::Values(Place{"e_acute", reinterpret_cast<const char*>(u8"josé")},
                                           Place{"sharp_s", reinterpret_cast<const char*>(u8"straße")},
                                           Place{"emoji", reinterpret_cast<const char*>(u8"\U0001F600")},
                                           Place{"raw_cp932", "\x94\x84\x8F\xE3"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A text file named with é and ß, picked in the real file dialog, converts
// and is sent.
TEST_F(Send_E2E, TextConversionOfAFileNamedWithAccents) {
  const fs::path docs = root_ / reinterpret_cast<const char*>(u8"josé");
  fs::create_directories(docs);
  const fs::path notes = docs / reinterpret_cast<const char*>(u8"straße.txt");
  Write(notes, "abc\r\n");
  Write(ini(), "MODE = 1\r\nPORT = 0\r\nSPEED = 5\r\n");
  auto zaurus = Start_Zaurus();
  Launch({});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());

  Key(window, "alt+t");  // ﾃｷｽﾄﾃﾞｰﾀ変換(&T)
  const std::string dialog = Find_Window("^ファイルの指定$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_TRUE(Pick_File(dialog, "^ファイルの指定$", notes.string()));
  const std::string title = Find_Window("^ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力$");
  ASSERT_FALSE(title.empty());
  Key(title, "ctrl+a");
  Type(title, "MEMO");
  Key(title, "Return");
  ASSERT_TRUE(Gone(title, "^ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力$"));

  Key(window, "Return");  // 送信開始
  EXPECT_EQ(zaurus->Status(40s), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()),
            "\"F\",\"1\",\" \",\"MEMO               TIME\",\"1\",\"1\"\r\n\"W\",\"36\"\r\n"
            "\"A\",\"l\"\r\n\"D\",\"abc\"\r\n" +
                kEnd_Mark);
  Key(window, "Escape");
  EXPECT_EQ(Exit_Code(), 0);
}

}  // namespace
}  // namespace korvend::test
