// The simulator's report: one line per event, and the summary lines that
// show even when it is told to be quiet. Passed to every part that reports.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace zsim {

class Log {
 public:
  Log(std::FILE* out, bool quiet) : out_(out), quiet_(quiet) {}

  // One event (left out when quiet).
  void Say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (quiet_) return;
    va_list args;
    va_start(args, format);
    Line(format, args);
    va_end(args);
  }

  // A line of the summary (always shown).
  void Summary(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    Line(format, args);
    va_end(args);
  }

  std::FILE* Out() const { return out_; }

 private:
  void Line(const char* format, va_list args) {
    std::vfprintf(out_, format, args);
    std::fputc('\n', out_);
  }

  std::FILE* out_;
  bool quiet_;
};

}  // namespace zsim
