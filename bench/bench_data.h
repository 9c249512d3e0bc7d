// What the conversion benchmarks share, so that the windowless and the window
// benchmark time the same work: a window that does nothing, and the generated
// input files, a CSV file of mixed ASCII and double-byte values and prose with
// every kind of line that the text conversion treats apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "convert/conv_host.h"

namespace korvend::bench {

// A window that never has events and prints what it would show.
class Null_Host final : public Conv_Host {
 public:
  void Process_Events() override {}
  void Show_Message(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
  void Set_Progress_Caption(const std::string&) override {}
  void Set_Progress_Visible(bool) override {}
  void Set_Progress_Percent(int) override {}
};

// CP932 bytes, written as escapes so that this file needs no special flags.
inline const char* const kWide[] = {
    "\x8f\xa4\x95\x69",          // 商品
    "\x93\x8c\x8b\x9e\x93\x73",  // 東京都
    "\x91\xe5\x8d\xe3",          // 大阪
    "\x94\x84\x8f\xe3",          // 売上
    "\x95\x5c\x8e\xa6",          // 表示 (trail byte 5C)
    "\x83\x5c\x83\x74\x83\x67",  // ソフト (trail byte 5C)
};

// 10 columns a line: numbers, double-byte words, quoted values holding a
// comma, long mixed values, half-width katakana.
inline void Make_Csv(const std::string& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (int i = 0; i < lines; ++i) {
    line.clear();
    for (int c = 0; c < 10; ++c) {
      if (c) line += ',';
      switch ((i + c) % 5) {
        case 0:
          line += std::to_string(i * 37 + c);
          break;
        case 1:
          line += kWide[(i + c) % 6];
          line += std::to_string(c);
          break;
        case 2:
          line += "\"item, ";
          line += kWide[i % 6];
          line += "\"";
          break;
        case 3:
          line += "abcdefghij";
          line += kWide[c % 6];
          break;
        default:
          line += "\xb1\xb2\xb3";
          break;  // half-width katakana
      }
    }
    line += "\r\n";
    out << line;
  }
}

// Lines of prose: short lines, lines wrapped at 60 bytes without sentence
// end, sentence ends, empty lines, TABs, double-byte text.
inline void Make_Text(const std::string& path, std::int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::int64_t written = 0;
  std::string line;
  for (int i = 0; written < bytes; ++i) {
    line.clear();
    switch (i % 6) {
      case 0:
        line = "";
        break;
      case 1:
        line = "Short line\twith a tab.";
        break;
      default:
        while (line.size() < 60) {
          line += kWide[(i + line.size()) % 6];
          line += " text ";
        }
        if (i % 6 == 5) line += "\x81\x42";  // 。
    }
    line += "\r\n";
    out << line;
    written += static_cast<std::int64_t>(line.size());
  }
}

}  // namespace korvend::bench
