#include "convert/encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <memory>

#include "base/byte_scan.h"
#include "base/text.h"
#include "convert/conv_host.h"
#include "convert/messages.h"

namespace korvend {
namespace {

struct Code_Pair {
  std::uint16_t from, to;
};
constexpr Code_Pair kEncode[] = {
#include "convert/cp932_table.inc"
    KORVEND_CP932_ENCODE};
constexpr Code_Pair kDefined_Runs[] = {KORVEND_CP932_DEFINED};

// The two tables, spread out for direct look-up at their first use.
struct Tables {
  Tables() {
    for (const Code_Pair& p : kEncode) encode[p.from] = p.to;
    for (const Code_Pair& run : kDefined_Runs)
      for (unsigned code = run.from; code <= run.to; ++code) defined.set(code);
  }
  std::array<std::uint16_t, 0x10000> encode{};
  std::bitset<0x10000> defined;
};
const Tables& The_Tables() {
  static const Tables tables;
  return tables;
}

constexpr unsigned kGeta = 0x81AC;
constexpr unsigned kSpacing_Voiced = 0x814A;       // ゛
constexpr unsigned kSpacing_Semi_Voiced = 0x814B;  // ゜
constexpr std::uint32_t kVoiced = 0x3099;
constexpr std::uint32_t kSemi_Voiced = 0x309A;

// The kana that a combining sound mark turns into another character, and
// what it becomes (0: nothing).
constexpr std::uint32_t Compose(std::uint32_t base, std::uint32_t mark) {
  // Offsets from the hiragana; the katakana are 0x60 higher.
  std::uint32_t kana = base;
  std::uint32_t shift = 0;
  if (base >= 0x30A1 && base <= 0x30FE) {
    kana = base - 0x60;
    shift = 0x60;
  } else if (base < 0x3041 || base > 0x309E) {
    return 0;
  }
  const bool h_row = kana == 0x306F || kana == 0x3072 || kana == 0x3075 || kana == 0x3078 || kana == 0x307B;
  if (mark == kSemi_Voiced) return h_row ? base + 2 : 0;
  if (h_row) return base + 1;
  if ((kana >= 0x304B && kana <= 0x3062 && kana % 2 == 1) ||   // か to ぢ
      kana == 0x3064 || kana == 0x3066 || kana == 0x3068 ||     // つ て と
      kana == 0x309D)                                            // ゝ
    return base + 1;
  if (kana == 0x3046) return shift ? 0x30F4 : 0x3094;  // う, ウ
  if (shift && base >= 0x30EF && base <= 0x30F2) return base + 8;  // ワ ヰ ヱ ヲ
  return 0;
}

// Which kana (U+3041 to U+30FE) a sound mark may follow: they wait for it.
struct Composable {
  constexpr Composable() {
    for (std::uint32_t cp = 0x3041; cp <= 0x30FE; ++cp)
      kana[cp - 0x3041] = Compose(cp, 0x3099) != 0 || Compose(cp, 0x309A) != 0;
  }
  bool kana[0x30FE - 0x3041 + 1]{};
};
constexpr Composable kComposable;

// True when `p` holds a combining sound mark in UTF-8 (E3 82 99 or E3 82 9A).
constexpr bool Is_Sound_Mark(const unsigned char* p) { return p[0] == 0xE3 && p[1] == 0x82 && (p[2] == 0x99 || p[2] == 0x9A); }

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

char* Put_Code(unsigned code, char* out) {
  if (code > 0xFF) *out++ = static_cast<char>(code >> 8);
  *out++ = static_cast<char>(code & 0xFF);
  return out;
}

// Whether bytes are valid CP932 throughout, fed piece by piece: the
// judgement steps it a character (or a run of ASCII) at a time.
class Cp932_Check {
 public:
  // Pairs a lead byte that ended the last piece with the first of this one;
  // where the check goes on.
  const unsigned char* Take_Carry(const unsigned char* p, const unsigned char* end) {
    if (lead_ && p != end) {
      if (!Pair(lead_, *p++)) valid_ = false;
      lead_ = 0;
    }
    return p;
  }
  // One step from `p` (not `end`, the check still valid): past a run of
  // ASCII, a half-width kana or a double-byte character; a lead byte that
  // ends the piece waits for the next. `end` once it is invalid.
  const unsigned char* Step(const unsigned char* p, const unsigned char* end) {
    const unsigned c = *p++;
    if (c < 0x80) return p != end && *p < 0x80 ? Past_Ascii(p + 1, end) : p;
    if (c >= 0xA1 && c <= 0xDF) return p;  // a half-width kana
    if (Is_Lead_Byte(static_cast<unsigned char>(c))) {
      if (p == end) {
        lead_ = static_cast<unsigned char>(c);
        return p;
      }
      if (Pair(c, *p)) return p + 1;
    }
    valid_ = false;
    return end;
  }
  bool Pair(unsigned lead, unsigned trail) {
    if (defined_.test(lead << 8 | trail)) return true;
    valid_ = false;
    return false;
  }
  bool Valid_At_End() const { return valid_ && lead_ == 0; }
  bool Valid_So_Far() const { return valid_; }

 private:
  const std::bitset<0x10000>& defined_ = The_Tables().defined;
  bool valid_ = true;
  unsigned char lead_ = 0;
};

Text_Encoding Mark_Of_Start(std::string_view start) {
  const auto b = [&](std::size_t i) { return i < start.size() ? static_cast<unsigned char>(start[i]) : -1; };
  if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return Text_Encoding::Utf8_Bom;
  if (b(0) == 0xFF && b(1) == 0xFE) return Text_Encoding::Utf16_Le;
  if (b(0) == 0xFE && b(1) == 0xFF) return Text_Encoding::Utf16_Be;
  return Text_Encoding::Shift_Jis;  // no mark
}

// Judges from the whole content, handed over piece by piece. The mark is
// looked for in the first three bytes, however the pieces fall; only a file
// without one, judged automatically, is read further: its UTF-8 sequences
// counted (well-formed of two bytes, of three or four, broken) and its
// validity as CP932 checked.
class Judge {
 public:
  // `size`: the whole content's size when known (else -1), for ending early.
  explicit Judge(Encoding_Choice choice, std::int64_t size = -1) : choice_(choice), left_(size) {}

  // Takes the next piece; false when nothing more is needed.
  bool Feed(std::string_view piece) {
    if (left_ >= 0) left_ -= static_cast<std::int64_t>(piece.size());
    if (!started_) {
      while (head_.size() < 3 && !piece.empty()) {
        head_ += piece.front();
        piece.remove_prefix(1);
      }
      if (head_.size() < 3) return true;
      Start();
      if (!guess_) return false;
      Scan(head_);
    }
    if (!guess_ || decided_) return false;
    Scan(piece);
    // Shift-JIS for certain once the file is not well-formed UTF-8 and the
    // rest, however it goes on, cannot give 8 wide characters per broken
    // sequence: the rest of a long Shift-JIS file goes unread.
    if (broken_ > 0 && left_ >= 0 && 8 * broken_ > wide_ + left_ / 3 + 1) decided_ = true;
    return !decided_;
  }
  Source_Encoding Result() {
    if (!started_) {
      Start();
      if (guess_) Scan(head_);
    }
    if (decided_) return Source_Encoding{};
    if (guess_) {
      Scan_End();
      const bool cp932 = check_.Valid_At_End();
      const bool utf8 = broken_ == 0 ? (wide_ > 0 || (two_byte_ > 0 && !cp932)) : (!cp932 && wide_ >= 8 * broken_);
      if (!utf8) return Source_Encoding{};
    }
    Source_Encoding judged;
    judged.encoding = encoding_;
    return judged;
  }

 private:
  void Start() {
    started_ = true;
    const Text_Encoding mark = Mark_Of_Start(head_);
    switch (choice_) {
      case Encoding_Choice::Shift_Jis:
        encoding_ = Text_Encoding::Shift_Jis;
        break;
      case Encoding_Choice::Utf8:
        encoding_ = mark == Text_Encoding::Utf8_Bom ? mark : Text_Encoding::Utf8;
        break;
      case Encoding_Choice::Utf16:
        encoding_ = mark == Text_Encoding::Utf16_Be ? mark : Text_Encoding::Utf16_Le;
        break;
      case Encoding_Choice::Auto:
        encoding_ = mark == Text_Encoding::Shift_Jis ? Text_Encoding::Utf8 : mark;
        guess_ = mark == Text_Encoding::Shift_Jis;
        break;
    }
  }
  void Count(const unsigned char* p, std::size_t avail, bool at_end, std::size_t& used) {
    std::uint32_t cp = 0;
    const int n = Utf8_Sequence(p, avail, cp);
    if (n > 0) {
      (n == 2 ? two_byte_ : wide_) += 1;
      used = static_cast<std::size_t>(n);
    } else if (n < 0) {
      ++broken_;
      used = static_cast<std::size_t>(-n);
    } else if (at_end) {
      ++broken_;
      used = avail;
    } else {
      used = 0;  // unfinished
    }
  }
  // The piece read as UTF-8 (its sequences counted) and as CP932 (checked)
  // at once. The two readings pair the bytes differently, so each has its
  // own position; where they stand on the same byte, the bytes that both
  // take the same way (most of a Shift-JIS source) are taken for both in
  // one step.
  void Scan(std::string_view piece) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(piece.data());
    const auto* const end = begin + piece.size();
    const unsigned char* utf8 = Take_Pending(begin, end);
    if (check_.Valid_So_Far()) {
      const unsigned char* cp932 = check_.Take_Carry(begin, end);
      while (check_.Valid_So_Far() && (utf8 != end || cp932 != end)) {
        if (utf8 == cp932) {
          const unsigned c = *utf8;
          if (c < 0x80) {
            utf8 = cp932 = utf8 + 1 != end && utf8[1] < 0x80 ? Past_Ascii(utf8 + 2, end) : utf8 + 1;
            continue;
          }
          // A half-width kana that UTF-8 finds broken.
          if (c >= 0xA1 && c < 0xC2) {
            ++broken_;
            utf8 = cp932 = utf8 + 1;
            continue;
          }
          // A lead byte whose trail byte UTF-8 takes alone too (as ASCII, or
          // broken): both bytes in one step.
          if (c >= 0x81 && c <= 0x9F && end - utf8 >= 2 && utf8[1] < 0xC2) {
            if (!check_.Pair(c, utf8[1])) break;
            broken_ += utf8[1] < 0x80 ? 1 : 2;
            utf8 = cp932 = utf8 + 2;
            continue;
          }
        }
        // Apart, or a byte that the two take differently: the one behind
        // takes a step of its own.
        if (utf8 <= cp932)
          utf8 = Utf8_Step(utf8, end);
        else
          cp932 = check_.Step(cp932, end);
      }
    }
    while (utf8 != end) utf8 = Utf8_Step(utf8, end);
  }
  // Completes the sequence that the last piece left unfinished; where the
  // UTF-8 reading goes on.
  const unsigned char* Take_Pending(const unsigned char* p, const unsigned char* end) {
    while (pending_size_ > 0 && p != end) {
      pending_[pending_size_++] = *p++;
      std::size_t used = 0;
      Count(pending_, pending_size_, false, used);
      if (used == 0) continue;
      // What the sequence did not use goes back to be read again.
      p -= pending_size_ - used;
      pending_size_ = 0;
    }
    return p;
  }
  // One UTF-8 step from `p` (not `end`): past a run of ASCII or one
  // sequence, counted; a sequence that the piece ends before its end is kept
  // for the next piece, and the step goes to `end`.
  const unsigned char* Utf8_Step(const unsigned char* p, const unsigned char* end) {
    const unsigned c = *p;
    if (c < 0x80) return p + 1 != end && p[1] < 0x80 ? Past_Ascii(p + 2, end) : p + 1;
    // A byte that no sequence starts with is broken alone: in a Shift-JIS
    // source most of its bytes are.
    if (c < 0xC2) {
      ++broken_;
      return p + 1;
    }
    // Three bytes at once, the common case, as in the decoder.
    if (end - p >= 3 && c >= 0xE1 && c <= 0xEF && c != 0xED && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      ++wide_;
      return p + 3;
    }
    std::size_t used = 0;
    Count(p, static_cast<std::size_t>(end - p), false, used);
    if (used == 0) {
      pending_size_ = static_cast<std::size_t>(end - p);
      std::memcpy(pending_, p, pending_size_);
      return end;
    }
    return p + used;
  }
  void Scan_End() {
    std::size_t at = 0;
    while (at < pending_size_) {
      std::size_t used = 0;
      Count(pending_ + at, pending_size_ - at, true, used);
      at += used;
    }
    pending_size_ = 0;
  }

  Encoding_Choice choice_;
  std::int64_t left_;
  bool decided_ = false;  // Shift-JIS, whatever the rest holds
  std::string head_;
  bool started_ = false;
  Text_Encoding encoding_ = Text_Encoding::Shift_Jis;
  bool guess_ = false;
  unsigned char pending_[4]{};
  std::size_t pending_size_ = 0;
  std::int64_t broken_ = 0, two_byte_ = 0, wide_ = 0;
  Cp932_Check check_;
};

// True when the character `c` ends a line: a CR, or an LF that does not
// follow a CR (CR LF is one line end). `after_cr`: the character before was
// a CR, and is on return.
constexpr bool Ends_Line(std::uint32_t c, bool& after_cr) {
  const bool ends = c == '\r' || (c == '\n' && !after_cr);
  after_cr = c == '\r';
  return ends;
}

// The line ends in raw bytes (ASCII-compatible: UTF-8), CR LF counted once;
// `after_cr`: the byte before `p` was a CR, and is on return. A block of
// sixteen or eight bytes at a time: each CR and each LF ends a line, but an
// LF right after a CR.
std::int64_t Lines_In(const unsigned char* p, const unsigned char* end, bool& after_cr) {
  constexpr std::uint64_t kLf = 0x0A0A0A0A0A0A0A0Aull, kCr = 0x0D0D0D0D0D0D0D0Dull;
  constexpr bool kLittle = std::endian::native == std::endian::little;
  std::int64_t lines = 0;
#ifdef KORVEND_SCAN_SSE2
  // Sixteen bytes at a time: a bit for each CR, each LF (bit i for byte i);
  // most pieces of text hold neither.
  const __m128i cr_bytes = _mm_set1_epi8('\r'), lf_bytes = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr_bytes)));
    const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf_bytes)));
    if (cr | lf) lines += Count_Bits16(cr) + Count_Bits16(lf & ~(cr << 1 | (after_cr ? 1u : 0u)) & 0xFFFFu);
    after_cr = (cr >> 15) != 0;
    p += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // A 1 in the lowest bit of each byte that is a CR, an LF.
    const std::uint64_t cr = Zero_Bytes(word ^ kCr) >> 7, lf = Zero_Bytes(word ^ kLf) >> 7;
    // The bytes that follow a CR: the next byte's place in the word (the
    // next address is the next byte up on a little-endian machine), the
    // first byte after a CR before the word.
    const std::uint64_t after = kLittle ? cr << 8 | (after_cr ? 1u : 0u) : cr >> 8 | (after_cr ? 1ull << 56 : 0);
    // Each byte counts 0 or 1; the counts summed by one multiplication (no
    // popcount instruction needed).
    lines += static_cast<std::int64_t>(((cr + lf - (lf & after)) * 0x0101010101010101ull) >> 56);
    after_cr = (kLittle ? cr >> 56 : cr & 1) != 0;
    p += 8;
  }
  while (p != end) lines += Ends_Line(*p++, after_cr);
  return lines;
}

}  // namespace

bool Parse_Encoding_Choice(std::string_view word, Encoding_Choice& choice) {
  const std::string w = Upper_Ascii(word);
  if (w == "AUTO") {
    choice = Encoding_Choice::Auto;
  } else if (w == "SJIS" || w == "SHIFT_JIS" || w == "SHIFT-JIS" || w == "CP932") {
    choice = Encoding_Choice::Shift_Jis;
  } else if (w == "UTF-8" || w == "UTF8") {
    choice = Encoding_Choice::Utf8;
  } else if (w == "UTF-16" || w == "UTF16") {
    choice = Encoding_Choice::Utf16;
  } else {
    return false;
  }
  return true;
}

unsigned Cp932_Of(std::uint32_t code_point) {
  if (code_point < 0x80) return code_point;
  if (code_point > 0xFFFF) return 0;
  return The_Tables().encode[code_point];
}

bool Is_Cp932_Pair(unsigned char lead, unsigned char trail) {
  return The_Tables().defined.test(static_cast<unsigned>(lead) << 8 | trail);
}

// ---- Cp932_Decoder

Cp932_Decoder::Cp932_Decoder(Text_Encoding encoding)
    : encoding_(encoding), encode_(The_Tables().encode.data()) {}

void Cp932_Decoder::Replace(std::uint32_t what, bool broken) {
  if (++replaced_.count == 1) {
    bool after_cr = raw_after_cr_;
    const bool utf8 = encoding_ == Text_Encoding::Utf8 || encoding_ == Text_Encoding::Utf8_Bom;
    replaced_.first_line = !utf8 ? line_ : piece_ ? raw_line_ + Lines_In(piece_, cursor_, after_cr) : raw_line_;
    replaced_.first_char = what;
    replaced_.first_broken = broken;
  }
}

inline void Cp932_Decoder::Count_Line(std::uint32_t cp) {
  if (Ends_Line(cp, after_cr_)) ++line_;
}

char* Cp932_Decoder::Put_Mapped(std::uint32_t cp, char* out) {
  const unsigned code = cp < 0x80 ? cp : cp > 0xFFFF ? 0 : encode_[cp];
  if (code == 0 && cp != 0) {
    Replace(cp, false);
    return Put_Code(kGeta, out);
  }
  return Put_Code(code, out);
}

char* Cp932_Decoder::Put_Broken(unsigned char first, char* out) {
  out = Flush_Held(out);
  started_ = true;
  if (replaced_.count == 0) Count_Line(first);
  Replace(first, true);
  return Put_Code(kGeta, out);
}

char* Cp932_Decoder::Flush_Held(char* out) {
  if (!held_) return out;
  const std::uint32_t kana = held_;
  held_ = 0;
  return Put_Mapped(kana, out);
}

char* Cp932_Decoder::Put(std::uint32_t cp, char* out) {
  if (!started_) {
    started_ = true;
    if (cp == 0xFEFF) return out;  // the mark, not data
  }
  if (cp < 0x80) {
    if (replaced_.count == 0) Count_Line(cp);
    out = Flush_Held(out);
    *out++ = static_cast<char>(cp);
    return out;
  }
  after_cr_ = false;
  if (cp < 0x3041 || cp > 0x30FE) {  // no kana, no sound mark
    out = Flush_Held(out);
    return Put_Mapped(cp, out);
  }
  if (cp == kVoiced || cp == kSemi_Voiced) {
    if (held_) {
      const std::uint32_t composed = Compose(held_, cp);
      if (composed && Cp932_Of(composed)) {
        held_ = 0;
        return Put_Code(Cp932_Of(composed), out);
      }
      out = Flush_Held(out);
    }
    return Put_Code(cp == kVoiced ? kSpacing_Voiced : kSpacing_Semi_Voiced, out);
  }
  out = Flush_Held(out);
  if (kComposable.kana[cp - 0x3041]) {
    held_ = cp;
    return out;
  }
  return Put_Mapped(cp, out);
}

char* Cp932_Decoder::Utf8(const unsigned char* p, const unsigned char* end, bool at_end, char* out) {
  // The end of a sequence that the last piece began.
  while (pending_size_ > 0) {
    std::size_t have = pending_size_;
    unsigned char seq[4];
    std::memcpy(seq, pending_, have);
    while (have < 4 && p + (have - pending_size_) != end) seq[have] = p[have - pending_size_], ++have;
    std::uint32_t cp = 0;
    const int n = Utf8_Sequence(seq, have, cp);
    if (n == 0 && !at_end) {  // still unfinished: all of this piece is in it
      std::memcpy(pending_, seq, have);
      pending_size_ = have;
      return out;
    }
    const std::size_t used = n > 0 ? static_cast<std::size_t>(n) : n < 0 ? static_cast<std::size_t>(-n) : have;
    if (n > 0) {
      out = Put(cp, out);
    } else {
      out = Put_Broken(seq[0], out);
    }
    if (used >= pending_size_) {
      p += used - pending_size_;
      pending_size_ = 0;
    } else {
      std::memmove(pending_, pending_ + used, pending_size_ - used);
      pending_size_ -= used;
    }
  }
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

char* Cp932_Decoder::Utf16(const unsigned char* p, const unsigned char* end, bool at_end, char* out) {
  const bool big = encoding_ == Text_Encoding::Utf16_Be;
  for (;;) {
    unsigned char pair[2];
    if (pending_size_ == 1) {
      if (p == end) break;
      pair[0] = pending_[0];
      pair[1] = *p++;
      pending_size_ = 0;
    } else if (end - p >= 2) {
      pair[0] = p[0];
      pair[1] = p[1];
      p += 2;
    } else {
      if (p != end) pending_[pending_size_++] = *p++;
      break;
    }
    const std::uint32_t unit = big ? pair[0] << 8 | pair[1] : pair[1] << 8 | pair[0];
    if (high_) {
      const std::uint32_t high = high_;
      high_ = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out = Put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
        continue;
      }
      out = Put(high, out);  // a lone half: not in CP932
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else {
      out = Put(unit, out);
    }
  }
  if (at_end) {
    if (high_) out = Put(high_, out);
    high_ = 0;
    if (pending_size_ == 1) out = Put_Broken(pending_[0], out);
    pending_size_ = 0;
  }
  return out;
}

std::size_t Cp932_Decoder::Filter(const char* in, std::size_t size, bool at_end, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  char* const start = out;
  switch (encoding_) {
    case Text_Encoding::Shift_Jis:
      if (size) std::memcpy(out, in, size);
      return size;
    case Text_Encoding::Utf8:
    case Text_Encoding::Utf8_Bom:
      piece_ = cursor_ = p;
      out = Utf8(p, p + size, at_end, out);
      if (replaced_.count == 0) raw_line_ += Lines_In(p, p + size, raw_after_cr_);
      break;
    case Text_Encoding::Utf16_Le:
    case Text_Encoding::Utf16_Be:
      out = Utf16(p, p + size, at_end, out);
      break;
  }
  if (at_end) out = Flush_Held(out);
  return static_cast<std::size_t>(out - start);
}

// ---- judging and opening

Text_Encoding Mark_Of(std::string_view start) { return Mark_Of_Start(start); }

struct Source_Judge::State {
  State(Encoding_Choice choice, std::int64_t size) : judge(choice, size), more(choice != Encoding_Choice::Shift_Jis) {}
  Judge judge;
  bool more;
};

Source_Judge::Source_Judge(Encoding_Choice choice, std::int64_t size)
    : state_(std::make_unique<State>(choice, size)) {}
Source_Judge::~Source_Judge() = default;

bool Source_Judge::Feed(std::string_view piece) {
  if (state_->more) state_->more = state_->judge.Feed(piece);
  return state_->more;
}

Source_Encoding Source_Judge::Result() { return state_->judge.Result(); }

bool Judge_Source(In_File& in, Encoding_Choice choice, Source_Encoding& judged, std::int64_t size,
                  void (*each_piece)(void*), void* context) {
  Judge judge(choice, size);
  bool more = choice != Encoding_Choice::Shift_Jis;
  for (bool first = true; more && !in.At_End(); first = false) {
    if (!first && each_piece) each_piece(context);  // between pieces only: a small file reads at once
    const std::string_view w = in.Window();
    more = judge.Feed(w);
    in.Skip(w.size());
  }
  if (in.Failed()) return false;
  judged = judge.Result();
  return true;
}

Source_Encoding Judge_Bytes(std::string_view bytes, Encoding_Choice choice) {
  Judge judge(choice, static_cast<std::int64_t>(bytes.size()));
  if (choice != Encoding_Choice::Shift_Jis) judge.Feed(bytes);
  Source_Encoding judged = judge.Result();
  if (judged.Converted()) To_Cp932(bytes, judged, &judged.replaced);
  return judged;
}

bool Open_Source(In_File& in, const std::string& path, const Source_Encoding& judged, Cp932_Decoder& decoder) {
  if (!in.Open(path)) return false;
  decoder = Cp932_Decoder(judged.encoding);
  if (judged.Converted()) in.Set_Filter(&decoder);
  return true;
}

std::string To_Cp932(std::string_view bytes, const Source_Encoding& judged, Replacements* replaced) {
  if (!judged.Converted()) return std::string(bytes);
  Cp932_Decoder decoder(judged.encoding);
  std::string out(decoder.Max_Out(bytes.size()), '\0');
  std::size_t n = decoder.Filter(bytes.data(), bytes.size(), false, out.data());
  n += decoder.Filter(nullptr, 0, true, out.data() + n);
  out.resize(n);
  if (replaced) *replaced = decoder.Replaced();
  return out;
}

bool Judge_Open_Source(Conv_Ctx& ctx, In_File& in, Source_Encoding& judged, std::int64_t size) {
  const auto yield = [](void* host) { static_cast<Conv_Host*>(host)->Process_Events(); };
  return Judge_Source(in, ctx.encoding, judged, size, yield, &ctx.host);
}

void Report_Source(Conv_Ctx& ctx, const Source_Encoding& judged) {
  if (ctx.read_as) *ctx.read_as = judged;
  if (judged.replaced.count > 0) ctx.host.Show_Message(Replaced_Message(judged.replaced));
}

}  // namespace korvend
