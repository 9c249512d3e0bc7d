// The end-to-end cases of the whole program, written once for every system:
// the built program as a process, driven with keys, sending to the simulated
// Zaurus. Each system's test file runs them with its own rig and adds the
// cases only it has.
//
// The file that includes this one gives, before it:
//   KORVEND_E2E        the name of the fixture (the suite's name);
//   test::E2E_Rig      a Windowed_Process_Test that runs the program here:
//     app_dir()          the program's folder (where /F: files are found);
//     Write(path, bytes) a file written, failing the test when it cannot be;
//     Start_Zaurus(opts) the simulated Zaurus, linked as COM1;
//     Launch(args)       the program started with `args`;
//     Main_Window()      the main window's id, waited for as long as the
//                        program takes to start here (empty: it did not show);
//     Program_Log()      what the program printed, for a failure's message;
//     kSend_Limit        how long a whole transfer and the program's end take.
// Later cases of the including file use the fixture too.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_cases.h"

namespace korvend::test {
namespace {

class KORVEND_E2E : public E2E_Rig {
 protected:
  // Presses Return on the next message box (one not in `seen`) and adds it.
  bool Confirm_Box(std::set<std::string>& seen) {
    using namespace std::chrono_literals;
    const std::string box = Find_Window(kMessage_Box, seen, 30s);
    if (box.empty()) return false;
    seen.insert(box);
    Key(box, "Return");
    return Gone(box, kMessage_Box);
  }
  // Starts the program with `args` and presses 送信開始 in its window.
  void Launch_And_Send(const std::vector<std::string>& args) {
    Launch(args);
    window_ = Main_Window();
    ASSERT_FALSE(window_.empty()) << Program_Log();
    Key(window_, "Return");  // 送信開始
  }

  // Confirms the message boxes that come, one after the other, until none
  // comes for a second (at most `most`); how many there were.
  int Confirm_Boxes(std::set<std::string>& seen, int most = 4) {
    int confirmed = 0;
    while (confirmed < most && !None_For(kMessage_Box, std::chrono::seconds(1)) && Confirm_Box(seen))
      ++confirmed;
    return confirmed;
  }
  // Waits until the simulated Zaurus has logged `text` (at most `limit`).
  static bool Logged(const Zaurus& zaurus, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (zaurus.Log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::string window_;  // the main window, once Launch_And_Send found it
};

// A send-mode run that did not deliver its file ends with 3 when the user
// closes it, whatever stopped the file: a Zaurus that cancels, the user's
// cancel while it does not answer, a CSV file without a row.
TEST_F(KORVEND_E2E, SendModeClosedWithoutTheFileDeliveredEndsWith3) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> zaurus;
    bool cancel;  // the user presses 送信中止 once the Zaurus is asked
  } cases[] = {
      {"CAN from the Zaurus", {"/F:DATA.QVX", "/OPT"}, {"--can-syn", "1"}, false},
      {"cancelled while the Zaurus keeps silent", {"/F:DATA.QVX", "/OPT"}, {"--no-syn", "1"}, true},
      {"an empty CSV", {"/F:EMPTY.CSV", "/CSV", "/T:X", "/OPT"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(app_dir() / "DATA.QVX", kViewer_Data);
    Write(app_dir() / "EMPTY.CSV", "");
    auto zaurus = Start_Zaurus(c.zaurus);
    ASSERT_NO_FATAL_FAILURE(Launch_And_Send(c.args));
    if (c.cancel) {
      ASSERT_TRUE(Logged(*zaurus, "connection request")) << zaurus->Log();
      Key(window_, "Escape");  // 送信中止
    }
    std::set<std::string> seen;
    EXPECT_GT(Confirm_Boxes(seen), 0) << "the failure is told";
    ASSERT_FALSE(Windows(kMain_Window).empty()) << "the program waits for its user";
    Key(window_, "Escape");  // 終了
    EXPECT_EQ(Exit_Code(kSend_Limit), 3) << Program_Log();
  }
}

TEST_F(KORVEND_E2E, CsvInSendModeArrivesAndTheProgramEnds) {
  Write(app_dir() / "SALES.CSV", kSales_Csv);
  auto zaurus = Start_Zaurus();
  ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"}));

  EXPECT_EQ(Exit_Code(kSend_Limit), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  EXPECT_NE(zaurus->Log().find("odd parity"), std::string::npos) << zaurus->Log();
  EXPECT_FALSE(std::filesystem::exists(app_dir() / "KORVEND.DOW"));
  EXPECT_TRUE(std::filesystem::exists(app_dir() / "SALES.CSV"));
}

TEST_F(KORVEND_E2E, Utf8CsvFromSpreadsheetsArrivesAsShiftJis) {
  for (const Csv_Form& form : kSales_Csv_Utf8) {
    SCOPED_TRACE(form.name);
    Write(app_dir() / "SALES.CSV", form.bytes);
    auto zaurus = Start_Zaurus();
    ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"}));

    EXPECT_EQ(Exit_Code(kSend_Limit), 0);
    EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
    EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  }
}

// A sheet as LibreOffice saves it (UTF-8 without a mark, LF) with an address
// cell over two lines: one notice, that the line end goes as a blank, and
// the F record that arrives counts the D records that follow it. What arrives
// is written out byte for byte (the widths too): the wire, pinned on purpose.
TEST_F(KORVEND_E2E, MultiLineCellArrivesAsOneRecord) {
  Write(app_dir() / "ADDRESS.CSV",
        reinterpret_cast<const char*>(u8"名前,住所\n山田,\"東京都千代田区\n丸の内1-1\"\n鈴木,大阪府大阪市\n"));
  auto zaurus = Start_Zaurus();
  ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:ADDRESS.CSV", "/CSV", "/T:ADDRESS", "/OPT"}));
  std::set<std::string> seen;
  ASSERT_TRUE(Confirm_Box(seen)) << "no notice of the line end\n" << zaurus->Log();

  EXPECT_EQ(Exit_Code(kSend_Limit), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  const std::string received = Without_Time(zaurus->Received());
  EXPECT_EQ(received, Sjis(u8"\"F\",\"1\",\" \",\"ADDRESS            TIME\",\"2\",\"3\"\r\n"
                           u8"\"W\",\"4\",\"24\"\r\n"
                           u8"\"A\",\"l\",\"l\"\r\n\"D\",\"名前\",\"住所\"\r\n"
                           u8"\"A\",\"l\",\"l\"\r\n\"D\",\"山田\",\"東京都千代田区 丸の内1-1\"\r\n"
                           u8"\"A\",\"l\",\"l\"\r\n\"D\",\"鈴木\",\"大阪府大阪市\"\r\n") +
                          kEnd_Mark);
  std::size_t d_records = 0;
  for (std::size_t at = received.find("\r\n\"D\""); at != std::string::npos; at = received.find("\r\n\"D\"", at + 1))
    ++d_records;
  EXPECT_EQ(d_records, 3u) << "as many as the F record counts";
}

// An EUC-JP CSV, as Unix wrote it, judged by itself and named with the
// option: it arrives as the same table in Shift-JIS does.
TEST_F(KORVEND_E2E, EucJpCsvArrivesAsShiftJis) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "--encoding=euc-jp" : "judged");
    Write(app_dir() / "SALES.CSV", kSales_Csv_Euc_Jp);
    auto zaurus = Start_Zaurus();
    std::vector<std::string> args = {"/F:SALES.CSV", "/CSV", "/T:Sales", "/OPT"};
    if (named) args.insert(args.begin(), "--encoding=euc-jp");
    ASSERT_NO_FATAL_FAILURE(Launch_And_Send(args));

    EXPECT_EQ(Exit_Code(kSend_Limit), 0);
    EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
    EXPECT_EQ(Without_Time(zaurus->Received()), kSales_Received);
  }
}

// A workbook (LibreOffice's .xlsx and .ods of the same sheets) is always
// converted, /CSV or not: its sheet picked by --sheet, its empty first row
// and column kept; both arrive as the same viewer data.
TEST_F(KORVEND_E2E, WorkbookSheetArrivesConverted) {
  for (const char* book : {"book.xlsx", "book.ods"}) {
    SCOPED_TRACE(book);
    const std::string name = std::string("SALES.") + (std::string(book).ends_with(".ods") ? "ODS" : "XLSX");
    std::filesystem::copy_file(std::string(KORVEND_SHEET_FIXTURES "/") + book, app_dir() / name,
                               std::filesystem::copy_options::overwrite_existing);
    auto zaurus = Start_Zaurus();
    ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"--sheet=Third", "/F:" + name, "/T:Sales", "/OPT"}));

    EXPECT_EQ(Exit_Code(kSend_Limit), 0);
    EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
    EXPECT_EQ(Without_Time(zaurus->Received()),
              Sjis(u8"\"F\",\"1\",\" \",\"SALES              TIME\",\"2\",\"4\"\r\n\"W\",\"1\",\"14\"\r\n"
                   u8"\"A\",\"l\",\"l\"\r\n\"D\",\"\",\"\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"\",\"二番目の行と列\"\r\n"
                   u8"\"A\",\"l\",\"l\"\r\n\"D\",\"\",\"\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"7\",\"\"\r\n") +
                  kEnd_Mark);
    EXPECT_FALSE(std::filesystem::exists(app_dir() / "KORVEND.DOW"));
  }
}

// A workbook of a second writer (openpyxl, its XML edited: phonetic runs
// in a shared string, an inline string, a formula saved without a value):
// the furigana left out, the formula empty and told in a notice (the
// command line is upper-cased, its title too).
TEST_F(KORVEND_E2E, OpenpyxlWorkbookArrivesConverted) {
  std::filesystem::copy_file(KORVEND_SHEET_FIXTURES "/details.xlsx", app_dir() / "DETAILS.XLSX",
                             std::filesystem::copy_options::overwrite_existing);
  auto zaurus = Start_Zaurus();
  ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:DETAILS.XLSX", "/T:Details", "/OPT"}));
  std::set<std::string> seen;
  ASSERT_TRUE(Confirm_Box(seen)) << "no notice of the formula without a value\n" << zaurus->Log();

  EXPECT_EQ(Exit_Code(kSend_Limit), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(Without_Time(zaurus->Received()),
            Sjis(u8"\"F\",\"1\",\" \",\"DETAILS            TIME\",\"2\",\"2\"\r\n\"W\",\"4\",\"16\"\r\n"
                 u8"\"A\",\"l\",\"l\"\r\n\"D\",\"漢字\",\"インライン文字列\"\r\n"
                 u8"\"A\",\"l\",\"l\"\r\n\"D\",\"1\",\"\"\r\n") +
                kEnd_Mark);
}

TEST_F(KORVEND_E2E, ViewerDataOverTheCable) {
  Write(app_dir() / "DATA.QVX", kViewer_Data);
  auto zaurus = Start_Zaurus({"--method", "cable"});
  ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:DATA.QVX", "/OP15"}));

  EXPECT_EQ(Exit_Code(kSend_Limit), 0);
  EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
  EXPECT_EQ(zaurus->Received(), kViewer_Data);
  EXPECT_NE(zaurus->Log().find("9600 bit/s"), std::string::npos) << zaurus->Log();
  EXPECT_NE(zaurus->Log().find("XON/XOFF"), std::string::npos) << zaurus->Log();
  EXPECT_FALSE(std::filesystem::exists(app_dir() / "KORVEND.DOW"));
}

// A transfer that fails: two boxes, one after the other (what went wrong,
// then that the data did not all arrive), the program goes on with the work
// file kept, and the next press, with the Zaurus as it should be, sends it.
TEST_F(KORVEND_E2E, FailedTransferKeepsTheWorkFileAndTheNextPressSendsIt) {
  const struct {
    const char* name;
    const char* method_flag;
    std::vector<std::string> method;
    std::vector<std::string> fault;
    const char* logged;
    std::string arrives;
  } cases[] = {
      {"CAN from the Zaurus", "/OPT", {}, {"--can-syn", "1"}, "CAN", kViewer_Data + kEnd_Mark},
      // The cable's line goes away after the last data byte, before the end
      // mark (1A 00).
      {"cable line lost before the end mark",
       "/OP15",
       {"--method", "cable"},
       {"--vanish-after", std::to_string(kViewer_Data.size())},
       "the line goes away now",
       kViewer_Data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(app_dir() / "DATA.QVX", kViewer_Data);
    std::vector<std::string> failing_options = c.method;
    failing_options.insert(failing_options.end(), c.fault.begin(), c.fault.end());
    auto failing = Start_Zaurus(failing_options);
    ASSERT_NO_FATAL_FAILURE(Launch_And_Send({"/F:DATA.QVX", c.method_flag}));

    std::set<std::string> seen;
    ASSERT_TRUE(Confirm_Box(seen)) << "no first box\n" << failing->Log();
    ASSERT_TRUE(Confirm_Box(seen)) << "no second box\n" << failing->Log();
    EXPECT_TRUE(None_For(kMessage_Box, std::chrono::seconds(1))) << "no third box";
    EXPECT_EQ(failing->Status(), 1) << failing->Log();
    EXPECT_NE(failing->Log().find(c.logged), std::string::npos) << failing->Log();
    EXPECT_EQ(process::Read(app_dir() / "KORVEND.DOW"), kViewer_Data) << "the work file is kept";
    EXPECT_FALSE(Windows(kMain_Window).empty()) << "the program goes on";

    // The first screen is back: Enter sends the kept work file.
    auto zaurus = Start_Zaurus(c.method);
    Key(window_, "Return");
    EXPECT_EQ(Exit_Code(kSend_Limit), 0);
    EXPECT_EQ(zaurus->Status(), 0) << zaurus->Log();
    EXPECT_EQ(zaurus->Received(), c.arrives);
    EXPECT_FALSE(std::filesystem::exists(app_dir() / "KORVEND.DOW"));
  }
}

}  // namespace
}  // namespace korvend::test
