// A program under test for the send button and the text conversion: the
// recording window, scripted dialogs, and a Zaurus on a scripted port in
// simulated time (time passes only while the window waits in Idle).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fake_window.h"
#include "app/program.h"
#include "app/scripted_dialogs.h"
#include "base/files.h"
#include "base/platform.h"
#include "link/fake_link.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace korvend::test {

// The end bytes of an optical transfer.
inline const std::string kEnd_Mark("\x1A\x0D\x0A", 3);

inline constexpr const char* kMsg_No_Transfer_File = "■送信するファイル名を正しく指定して下さい";
inline constexpr const char* kMsg_Bad_Csv = "■指定されたＣＳＶ形式ファイルに問題があります";
inline constexpr const char* kMsg_Not_Viewer_Data =
    "■指定されたファイルはパソコンビューア形式データではありません\n"
    "データがＣＳＶ形式の場合は設定変更でCSV にチェックマークを付けて下さい";
inline constexpr const char* kMsg_Not_Sent = "■データを最後まで送信できませんでした";
// The same after a transfer that began: what the Zaurus has of the file and
// that the next press sends it all again.
inline std::string Msg_Not_Sent(std::int64_t delivered, std::int64_t total) {
  return std::string(kMsg_Not_Sent) + "\nザウルスが受け取ったのは " + std::to_string(total) + " バイト中 " +
         std::to_string(delivered) + " バイトです。送信開始でファイル全体をもう一度送ります";
}

// A small viewer data file: a header, widths and one row.
inline const std::string kViewer_Data =
    "\"F\",\"1\",\" \",\"DATA               1996/07/21 09:05\",\"1\",\"1\"\r\n"
    "\"W\",\"4\"\r\n\"A\",\"l\"\r\n\"D\",\"abcd\"\r\n";

class Send_Test : public ::testing::Test {
 protected:
  // One program with its window, dialogs, port and Zaurus.
  struct Rig {
    explicit Rig(Fake_Clock& clock) : port(clock), zaurus(port), program(window, dialogs, port, clock) {
      window.on_idle = [&clock](int max_ms) { clock.now += std::max(max_ms, 1); };
    }
    Fake_Window window;
    Scripted_Dialogs dialogs;
    Fake_Port port;
    Fake_Zaurus zaurus;
    Program program;
  };

  void SetUp() override {
    root_ = temp_.emplace("korvend-send").Path();
    std::filesystem::create_directories(root_ / "app");
    std::filesystem::create_directories(root_ / "win");
    app_dir_ = (root_ / "app").string();
    win_dir_ = (root_ / "win").string();
    rig_ = std::make_unique<Rig>(clock_);
  }
  void TearDown() override {
    rig_.reset();
    temp_.reset();
  }
  // Empty directories and a new program, for the next case of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }

  Fake_Window& window() { return rig_->window; }
  Scripted_Dialogs& dialogs() { return rig_->dialogs; }
  Fake_Port& port() { return rig_->port; }
  Fake_Zaurus& zaurus() { return rig_->zaurus; }
  Program& program() { return rig_->program; }

  static void Write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(test::Write_File_Bytes(path, bytes)) << path;
  }
  static std::string Read(const std::string& path) { return test::Read_File_Bytes(path); }

  const std::string& App_Dir() const { return app_dir_; }
  std::string App_File(const std::string& name) const { return Join_Path(app_dir_, name); }
  std::string Send_Path() const { return App_File("KORVEND.DOW"); }

  // Starts the program with these settings lines (the rest default).
  void Start(const std::string& command_line, const std::string& ini = "") {
    Write(Join_Path(win_dir_, "KORVEND.INI"), ini);
    program().Start_Up(app_dir_, win_dir_, command_line);
    dialogs().messages.clear();
  }

  // Starts interactively with a transfer file that is fixed in the settings.
  void Start_With_File(const std::string& path, int mode, bool csv = false, const std::string& title = "") {
    std::string ini =
        "MODE = " + std::to_string(mode) + "\r\nSPEED = 5\r\nCHK_FILE = -1\r\nFILE = " + path + "\r\n";
    if (csv) ini += "CHK_CSV = -1\r\n";
    if (!title.empty()) ini += "CHK_TITLE = -1\r\nTITLE = " + title + "\r\n";
    Start("", ini);
  }

  void Send() { program().cmd_trans_Click(1); }
  bool Ended() { return !window().end_codes.empty(); }

  // What the Zaurus took in by the block protocol, and what went over the
  // cable (the bytes before the end mark 1A 00).
  std::string Optical() { return zaurus().received; }
  std::string Cable() {
    const std::string all = port().Written();
    const auto end = all.rfind(std::string("\x1A\x00", 2));
    return end == std::string::npos ? all : all.substr(0, end);
  }

  std::optional<Temp_Dir> temp_;
  std::filesystem::path root_;
  std::string app_dir_;
  std::string win_dir_;
  Fake_Clock clock_;
  std::unique_ptr<Rig> rig_;
};

}  // namespace korvend::test
