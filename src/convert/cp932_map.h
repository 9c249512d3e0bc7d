// Inside the convert layer: the CP932 tables spread out for direct look-up,
// and the small pieces that the decoder and the judgement share.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

namespace korvend {

// One entry of a generated table (cp932_table.inc, euc_jp_table.inc).
struct Code_Pair {
  std::uint16_t from, to;
};

struct Cp932_Tables {
  Cp932_Tables();
  std::array<std::uint16_t, 0x10000> encode{};  // Unicode (BMP) to CP932, 0: none
  std::bitset<0x10000> defined;                 // lead << 8 | trail that stand for a character
};
// Built at the first use.
const Cp932_Tables& The_Tables();

inline constexpr unsigned kGeta = 0x81AC;  // 〓

// Writes a CP932 code (one byte, or lead << 8 | trail); past it.
inline char* Put_Code(unsigned code, char* out) {
  if (code > 0xFF) *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code & 0xFF);
  return out;
}

// One UTF-8 sequence at `p`, of which `avail` bytes are there: its length,
// with the character in `cp`; minus the length of the broken part (the
// longest start of a sequence that is right so far, at least 1); 0 when
// what is there is right but the sequence goes on past `avail`.
inline int Utf8_Sequence(const unsigned char* p, std::size_t avail, std::uint32_t& cp) {
  const unsigned c = p[0];
  int n = 0;
  unsigned low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < n; ++i) {
    if (static_cast<std::size_t>(i) >= avail) return 0;
    const unsigned b = p[i];
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return -i;
    cp = cp << 6 | (b & 0x3F);
  }
  return n;
}

// True when the character `c` ends a line: a CR, or an LF that does not
// follow a CR (CR LF is one line end). `after_cr`: the character before was
// a CR, and is on return.
constexpr bool Ends_Line(std::uint32_t c, bool& after_cr) {
  const bool ends = c == '\r' || (c == '\n' && !after_cr);
  after_cr = c == '\r';
  return ends;
}

// The line ends in raw bytes of an ASCII-compatible encoding, CR LF counted
// once; `after_cr` as for Ends_Line.
std::int64_t Lines_In(const unsigned char* p, const unsigned char* end, bool& after_cr);

}  // namespace korvend
