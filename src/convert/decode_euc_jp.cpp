// The reading step of EUC-JP: a run of ASCII at once, JIS X 0208 by the
// JIS-to-Shift-JIS arithmetic, half-width kana as their byte, and the rest
// (NEC's rows, JIS X 0212) through euc_jp_table.inc; what becomes 〓 is in
// decoder.h. The bytes of a sequence are never ASCII, so the line ends are
// the source's own bytes and are counted by piece, as for UTF-8.
#include <algorithm>
#include <cstring>

#include "base/byte_scan.h"
#include "convert/cp932_map.h"
#include "convert/decoder.h"

namespace korvend {
namespace {

constexpr Code_Pair kNec[] = {
#include "convert/euc_jp_table.inc"
    KORVEND_EUC_JP_NEC};
constexpr Code_Pair kJis0212[] = {KORVEND_EUC_JP_0212};

// The values Euc_Jp_Sequence gives beside a byte (ASCII, < 80) and a JIS X
// 0208 code (its two bytes, A1A1 to FEFE): a half-width kana, a JIS X 0212
// code (the bytes after 8F).
constexpr std::uint32_t kKana = 0x8E00, kJis0212_Code = 0x8F0000;

constexpr bool Is_Euc_Byte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }

// The rows of JIS X 0208 that glibc's EUC-JP leaves out and CP932 fills:
// row 13 (AD) and rows 89 to 92 (F9 to FC). Their codes are in kNec.
constexpr bool Is_Nec_Row(unsigned lead) { return lead == 0xAD || (lead >= 0xF9 && lead <= 0xFC); }

// The Shift-JIS pair of a JIS X 0208 code in EUC-JP bytes.
constexpr unsigned Shift_Jis_Of(unsigned c1, unsigned c2) {
  const unsigned j1 = c1 - 0x80, j2 = c2 - 0x80;
  const unsigned lead = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
  const unsigned trail = j2 + (j1 & 1 ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E);
  return lead << 8 | trail;
}

// The character of `code` in a sorted table, 0 when it has none.
template <std::size_t N>
std::uint32_t Look_Up(const Code_Pair (&table)[N], unsigned code) {
  const Code_Pair* at =
      std::lower_bound(table, table + N, code, [](const Code_Pair& pair, unsigned c) { return pair.from < c; });
  return at != table + N && at->from == code ? at->to : 0;
}

// One EUC-JP sequence at `p`, as Utf8_Sequence: its length with its value
// (a byte, a JIS X 0208 code, kKana | byte, kJis0212_Code | code); minus
// the length of a broken start (the lead and, after 8F, a right second
// byte); 0 when it goes on past `avail`.
int Euc_Jp_Sequence(const unsigned char* p, std::size_t avail, std::uint32_t& value) {
  const unsigned c = p[0];
  if (c < 0x80) {
    value = c;
    return 1;
  }
  if (c == 0x8E) {
    if (avail < 2) return 0;
    if (p[1] < 0xA1 || p[1] > 0xDF) return -1;
    value = kKana | p[1];
    return 2;
  }
  if (c == 0x8F) {
    if (avail < 2) return 0;
    if (!Is_Euc_Byte(p[1])) return -1;
    if (avail < 3) return 0;
    if (!Is_Euc_Byte(p[2])) return -2;
    value = kJis0212_Code | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    return 3;
  }
  if (!Is_Euc_Byte(c)) return -1;
  if (avail < 2) return 0;
  if (!Is_Euc_Byte(p[1])) return -1;
  value = c << 8 | p[1];
  return 2;
}

}  // namespace

char* Cp932_Decoder::Put_Euc_Jp(std::uint32_t value, char* out) {
  if (value < 0x80) {
    *out++ = static_cast<char>(value);
    return out;
  }
  if ((value & 0xFF00) == kKana && value < 0x10000) {
    *out++ = static_cast<char>(value & 0xFF);
    return out;
  }
  const unsigned code = value & 0xFFFF;
  if (value & kJis0212_Code) {
    const std::uint32_t cp = Look_Up(kJis0212, code);
    if (cp) return Put_Mapped(cp, out);  // 〓 (under its U+ code) when CP932 lacks it
    return Put_Broken(0x8F, out);
  }
  const unsigned lead = code >> 8;
  if (Is_Nec_Row(lead)) {
    const std::uint32_t cp = Look_Up(kNec, code);
    if (cp) return Put_Mapped(cp, out);
  } else {
    const unsigned pair = Shift_Jis_Of(lead, code & 0xFF);
    if (The_Tables().defined.test(pair)) return Put_Code(pair, out);
  }
  return Put_Broken(static_cast<unsigned char>(lead), out);
}

char* Cp932_Decoder::Euc_Jp(const unsigned char* p, const unsigned char* end, bool at_end, char* out) {
  started_ = true;  // no mark
  Start_Piece_Lines(p, end);
  if (pending_size_ > 0 && !Finish_Pending(p, end, at_end, out, Euc_Jp_Sequence, &Cp932_Decoder::Put_Euc_Jp))
    return out;
  const auto& defined = The_Tables().defined;
  while (p != end) {
    if (*p < 0x80) {
      const unsigned char* run = p;
      p = Past_Ascii(p + 1, end);
      Count_Run_Lines(run, p, end);
      std::memcpy(out, run, static_cast<std::size_t>(p - run));
      out += p - run;
      continue;
    }
    // JIS X 0208, the most common case, at once.
    if (end - p >= 2 && Is_Euc_Byte(p[0]) && Is_Euc_Byte(p[1]) && !Is_Nec_Row(p[0])) {
      const unsigned pair = Shift_Jis_Of(p[0], p[1]);
      if (defined.test(pair)) {
        out = Put_Code(pair, out);
        p += 2;
        continue;
      }
    }
    if (!Take_Sequence(p, end, at_end, out, Euc_Jp_Sequence, &Cp932_Decoder::Put_Euc_Jp)) return out;
  }
  return out;
}

}  // namespace korvend
