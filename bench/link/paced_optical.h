// The line-paced optical transfer that the link benchmark runs on both
// systems (bench_link on Linux, bench_link_win under Wine), so that their
// figures mean the same: the work file, the protocol's own time for it, the
// simulator's reply delays, and the one line of figures that
// scripts/bench-link.sh sets side by side.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvend::bench {

// 10 KB: 21 blocks.
inline constexpr std::size_t kPaced_Optical_Size = 10 * 1024;

inline std::string Optical_Content(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 31 + i / 509) & 0xFF);
  return content;
}

struct Optical_Limit {
  std::size_t blocks = 0;
  double bytes = 0;  // on the line, both ways
  double ms = 0;     // at 9600 bit/s, 11 bits a byte, with the 2 s pause
};

// The protocol's own time for a work file of `size` bytes: per block the
// request (7), the SYN (3), the data header (7), the frame (9 + payload) and
// the ACK (3), at 9600 bit/s with odd parity, and the 2-second pause.
inline Optical_Limit Optical_Limit_For(std::size_t size) {
  const std::size_t sent = size + 3;  // the end bytes
  const std::size_t full = sent / 512;
  Optical_Limit limit;
  limit.blocks = full + 1;
  limit.bytes = static_cast<double>(full * (7 + 3 + 7 + 9 + 512 + 3) + (7 + 3 + 7 + 9 + sent % 512 + 3));
  limit.ms = limit.bytes * 11 / 9600 * 1000 + 2000;
  return limit;
}

// The median the simulator gives for the delay `after` ("after SYN", "after
// ACK") in its line "reply delays: ..."; -1 when it gives none.
inline double Sim_Median(const std::string& log, const std::string& after) {
  const std::string key = after + " median ";
  const auto at = log.find(key);
  return at == std::string::npos ? -1 : std::atof(log.c_str() + at + key.size());
}

// The benchmark's figures for the paced optical transfer as one line.
inline void Print_Optical_Figures(const char* system, bool ok, double efficiency, double after_syn,
                                  double after_ack) {
  std::printf("figures %s: sent=%s efficiency=%.1f after_syn_median=%.2f after_ack_median=%.2f\n", system,
              ok ? "whole" : "FAILED", efficiency, after_syn, after_ack);
}

}  // namespace korvend::bench
