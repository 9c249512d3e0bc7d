// The reading step of UTF-8: a run of ASCII at once, a run of three-byte
// characters (kana, kanji, full-width forms) straight through the table in a
// loop of its own, everything else one character at a time through Put.
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/byte_scan.h"
#include "convert/cp932_map.h"
#include "convert/decoder.h"
#include "convert/kana.h"

namespace korvend {
namespace {

// The three bytes at `p` and the one after, the first in the lowest byte.
inline std::uint32_t Load_Four(const unsigned char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big)
    w = w >> 24 | (w >> 8 & 0xFF00u) | (w << 8 & 0xFF0000u) | w << 24;
  return w;
}

// Takes the run of three-byte characters at `p` that the table alone
// decides, writing each one's code (two bytes; one for a half-width
// katakana) to `out`, which it moves on; returns where the run ends: at
// ASCII, a sequence of another length or a broken one, lead byte E0 or ED
// (whose second byte has a narrower range), a character that CP932 lacks, a
// combining sound mark, or the last three bytes of the piece (a kana there
// may wait for a mark in the next piece). A kana that a sound mark follows,
// or the start of a sequence that the piece ends in, has gone out by then;
// Take_Back_Kana takes it back. Only for when no kana
// is held and the first character has gone. Locals only, so that the stores
// through `out` (a char pointer, which may alias anything) make no member be
// read again.
inline const unsigned char* Three_Byte_Run(const unsigned char* p, const unsigned char* end,
                                           const std::uint16_t* table, char*& out_ref) {
  char* out = out_ref;
  while (end - p >= 4) {
    const std::uint32_t w = Load_Four(p);
    // E0 to EF, then two bytes 80 to BF; of the leads, E1 to EC, EE, EF.
    if ((w & 0xC0C0F0u) != 0x8080E0u || !((0xDFFEu >> (w & 0x0Fu)) & 1)) break;
    const std::uint32_t cp = (w & 0x0Fu) << 12 | (w >> 2 & 0x0FC0u) | (w >> 16 & 0x3Fu);
    const unsigned code = table[cp];
    if (code == 0 || cp - kVoiced <= kSemi_Voiced - kVoiced) break;
    if (code > 0xFF) {
      out[0] = static_cast<char>(code >> 8);
      out[1] = static_cast<char>(code & 0xFF);
      out += 2;
    } else {
      *out++ = static_cast<char>(code);
    }
    p += 3;
  }
  out_ref = out;
  return p;
}

// True when `p` holds a combining sound mark in UTF-8 (E3 82 99 or E3 82 9A).
constexpr bool Is_Sound_Mark(const unsigned char* p) { return p[0] == 0xE3 && p[1] == 0x82 && (p[2] == 0x99 || p[2] == 0x9A); }

}  // namespace

// The run stopped at a sound mark right after a kana that it composes with,
// which the run has written: that kana goes back to wait for the mark, as if
// Put had held it.
inline char* Cp932_Decoder::Take_Back_Kana(const unsigned char* kana, char* out) {
  const std::uint32_t cp = static_cast<std::uint32_t>(kana[0] & 0x0F) << 12 |
                           static_cast<std::uint32_t>(kana[1] & 0x3F) << 6 | (kana[2] & 0x3F);
  if (cp < 0x3041 || cp > 0x30FE || !kComposable.kana[cp - 0x3041]) return out;
  held_ = cp;
  return out - (encode_[cp] > 0xFF ? 2 : 1);
}

char* Cp932_Decoder::Utf8(const unsigned char* p, const unsigned char* end, bool at_end, char* out) {
  Start_Piece_Lines(p, end);
  // The end of a sequence that the last piece began.
  if (pending_size_ > 0 && !Finish_Pending(p, end, at_end, out, Utf8_Sequence, &Cp932_Decoder::Put)) return out;
  while (p != end) {
    if (*p < 0x80) {
      const unsigned char* run = p;
      p = Past_Ascii(p + 1, end);
      Count_Run_Lines(run, p, end);
      if (held_) out = Flush_Held(out);
      started_ = true;
      std::memcpy(out, run, static_cast<std::size_t>(p - run));
      out += p - run;
      continue;
    }
    if (started_ && !held_) {
      const unsigned char* const run = p;
      p = Three_Byte_Run(p, end, encode_, out);
      if (p == end || *p < 0x80) continue;
      // A sound mark, or what may be the start of one that the next piece
      // ends: the kana before it waits.
      if (p != run && (end - p < 3 || Is_Sound_Mark(p))) out = Take_Back_Kana(p - 3, out);
    }
    // One character through Put.
    if (!Take_Sequence(p, end, at_end, out, Utf8_Sequence, &Cp932_Decoder::Put)) return out;
  }
  return out;
}

}  // namespace korvend
