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

#include "e2e/e2e_cases.h"
#include "support/program_process.h"
#include "support/sjis.h"

namespace korvend::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using process::Read;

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
  // Presses Return on the next message box (one not in `seen`) and adds it.
  bool Confirm_Box(std::set<std::string>& seen) {
    const std::string box = Find_Window(kMessage_Box, seen, 30s);
    if (box.empty()) return false;
    seen.insert(box);
    Key(box, "Return");
    return Gone(box, kMessage_Box);
  }
};

TEST_F(Send_E2E, CsvInSendModeArrivesAndTheProgramEnds) {
  Write(app_dir() / "SALES.CSV", kSales_Csv);
  auto zaurus = Start_Zaurus();
  Launch({"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"});
  const std::string window = Find_Window(kMain_Window);
  ASSERT_FALSE(window.empty());
  Key(window, "Return");  // 送信開始

  EXPECT_EQ(Exit_Code(40s), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  EXPECT_NE(zaurus->Log().find("odd parity"), std::string::npos) << zaurus->Log();
  EXPECT_FALSE(fs::exists(app_dir() / "KORVEND.DOW"));
  EXPECT_TRUE(fs::exists(app_dir() / "SALES.CSV"));
}

TEST_F(Send_E2E, Utf8CsvFromSpreadsheetsArrivesAsShiftJis) {
  for (const Csv_Form& form : kSales_Csv_Utf8) {
    SCOPED_TRACE(form.name);
    Write(app_dir() / "SALES.CSV", form.bytes);
    auto zaurus = Start_Zaurus();
    Launch({"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"});
    const std::string window = Find_Window(kMain_Window);
    ASSERT_FALSE(window.empty());
    Key(window, "Return");  // 送信開始

    EXPECT_EQ(Exit_Code(40s), 0);
    EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
    EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  }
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

  ASSERT_NO_FATAL_FAILURE(Convert_As_Memo(window, notes));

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

  ASSERT_NO_FATAL_FAILURE(Convert_As_Memo(window, notes));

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
