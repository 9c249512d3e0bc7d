// The reading step of UTF-8: a run of ASCII at once, the three-byte
// characters (kana, kanji, full-width forms) straight to the table.
#include <cstring>

#include "base/byte_scan.h"
#include "convert/cp932_map.h"
#include "convert/decoder.h"
#include "convert/kana.h"

namespace korvend {
namespace {

// True when `p` holds a combining sound mark in UTF-8 (E3 82 99 or E3 82 9A).
constexpr bool Is_Sound_Mark(const unsigned char* p) { return p[0] == 0xE3 && p[1] == 0x82 && (p[2] == 0x99 || p[2] == 0x9A); }

}  // namespace

char* Cp932_Decoder::Utf8(const unsigned char* p, const unsigned char* end, bool at_end, char* out) {
  // The end of a sequence that the last piece began.
  if (pending_size_ > 0 && !Finish_Pending(p, end, at_end, out, Utf8_Sequence, &Cp932_Decoder::Put)) return out;
  while (p != end) {
    if (*p < 0x80) {
      const unsigned char* run = p;
      p = Past_Ascii(p + 1, end);
      out = Flush_Held(out);
      started_ = true;
      std::memcpy(out, run, static_cast<std::size_t>(p - run));
      out += p - run;
      continue;
    }
    cursor_ = p;
    // Three bytes, the most common case (kana, kanji, full-width forms), at once.
    if (end - p >= 3 && *p >= 0xE1 && *p <= 0xEF && *p != 0xED && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      const std::uint32_t cp = static_cast<std::uint32_t>(*p & 0x0F) << 12 |
                               static_cast<std::uint32_t>(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
      // Straight to the table when nothing waits, the character is in it,
      // and no sound mark can follow: not a kana or a mark, or a kana whose
      // next character (in this piece) is no combining mark (E3 82 99/9A).
      const unsigned code = encode_[cp];
      if (started_ && !held_ && code != 0 &&
          (cp < 0x3041 || cp > 0x30FE ||
           (end - p >= 6 && !Is_Sound_Mark(p + 3) && cp != kVoiced && cp != kSemi_Voiced))) {
        if (code > 0xFF) *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
        p += 3;
        continue;
      }
      out = Put(cp, out);
      p += 3;
      continue;
    }
    std::uint32_t cp = 0;
    const int n = Utf8_Sequence(p, static_cast<std::size_t>(end - p), cp);
    if (n > 0) {
      out = Put(cp, out);
      p += n;
    } else if (n < 0) {
      out = Put_Broken(*p, out);
      p += -n;
    } else if (!at_end) {
      pending_size_ = static_cast<std::size_t>(end - p);
      std::memcpy(pending_, p, pending_size_);
      return out;
    } else {
      out = Put_Broken(*p, out);  // a sequence cut off by the end of the file
      p = end;
    }
  }
  return out;
}

}  // namespace korvend
