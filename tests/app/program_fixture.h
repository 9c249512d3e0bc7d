// A program under test: temporary program and settings directories, the
// recording window, scripted dialogs and a fake port.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app/fake_window.h"
#include "app/opening_port.h"
#include "app/program.h"
#include "app/scripted_dialogs.h"
#include "base/files.h"
#include "base/platform.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace korvend::test {

inline constexpr const char* kDefault_Ini =
    "MODE =  0\r\nPORT =  0\r\nSPEED =  5\r\nCHK_FILE =  0\r\nFILE = \r\n"
    "CHK_TITLE =  0\r\nTITLE = \r\nCHK_CSV =  0\r\nIR =  0\r\n";

class Program_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.emplace("korvend-app").Path();
    std::filesystem::create_directories(root_ / "app");
    std::filesystem::create_directories(root_ / "win");
    app_dir_ = (root_ / "app").string();
    win_dir_ = (root_ / "win").string();
  }
  void TearDown() override { temp_.reset(); }

  static void Write(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(test::Write_File_Bytes(path, bytes)) << path;
  }
  static std::string Read(const std::string& path) { return test::Read_File_Bytes(path); }

  std::string App_File(const std::string& name) const { return Join_Path(app_dir_, name); }
  std::string Ini() const { return Join_Path(win_dir_, "KORVEND.INI"); }

  void Write_Ini(const std::string& text) { Write(Ini(), text); }

  void Start(const std::string& command_line) { program_.Start_Up(app_dir_, win_dir_, command_line); }

  bool Ended() const { return !window_.end_codes.empty(); }

  // A text conversion of a small file, as the user runs it (the dialogs'
  // records of it cleared): the next send takes the converted text.
  void Convert_Text() {
    Write(App_File("NOTES.TXT"), "abc\r\n");
    dialogs_.file_answers.push_back(App_File("NOTES.TXT"));
    dialogs_.input_answers.push_back("MEMO");
    program_.cmd_text_Click();
    ASSERT_TRUE(program_.Text_Converted());
    dialogs_.file_requests.clear();
    dialogs_.input_requests.clear();
  }

  std::optional<Temp_Dir> temp_;
  std::filesystem::path root_;
  std::string app_dir_;
  std::string win_dir_;
  Fake_Window window_;
  Scripted_Dialogs dialogs_;
  Opening_Port port_;
  System_Clock clock_;
  Program program_{window_, dialogs_, port_, clock_};
};

}  // namespace korvend::test
