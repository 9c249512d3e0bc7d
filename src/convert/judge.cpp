#include "convert/judge.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/byte_scan.h"
#include "base/text.h"
#include "convert/cp932_map.h"
#include "convert/encoding.h"

namespace korvend {
namespace {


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
  // Forgets a lead byte that waits for its trail byte (Judge::Likely).
  void Drop_Carry() { lead_ = 0; }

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

// Whether bytes are valid EUC-JP throughout, fed piece by piece: ASCII, a
// JIS X 0208 pair (A1-FE A1-FE), a half-width kana (8E A1-DF), a JIS X 0212
// character (8F A1-FE A1-FE). Counts the characters of two bytes or more,
// and among them the kana: those of JIS rows 4 and 5 (A4 xx, A5 xx) and the
// half-width ones, which Japanese text in EUC-JP is seldom without.
class Euc_Check {
 public:
  void Scan(const unsigned char* p, const unsigned char* end) {
    while (valid_ && p != end) {
      const unsigned c = *p;
      if (need_ > 0) {
        if (c < 0xA1 || c > (lead_ == 0x8E ? 0xDF : 0xFE)) {
          valid_ = false;
          return;
        }
        --need_;
        ++p;
        continue;
      }
      if (c < 0x80) {
        p = Past_Ascii(p + 1, end);
        continue;
      }
      if (c == 0x8E) {
        need_ = 1;
        ++kana_;
      } else if (c == 0x8F) {
        need_ = 2;
      } else if (c >= 0xA1 && c <= 0xFE) {
        need_ = 1;
        if (c == 0xA4 || c == 0xA5) ++kana_;
      } else {
        valid_ = false;
        return;
      }
      lead_ = static_cast<unsigned char>(c);
      ++wide_;
      ++p;
    }
  }
  bool Valid_So_Far() const { return valid_; }
  // Forgets the trail bytes still to come (Judge::Likely).
  void Drop_Unfinished() { need_ = 0; }
  // Valid, and holding at least one character that is not ASCII.
  bool Valid_Text() const { return valid_ && need_ == 0 && wide_ > 0; }
  std::int64_t Kana() const { return kana_; }

 private:
  bool valid_ = true;
  int need_ = 0;  // trail bytes still to come
  unsigned char lead_ = 0;
  std::int64_t wide_ = 0, kana_ = 0;
};

// The NUL bytes of a source, on its even and its odd offsets: UTF-16 puts
// most of them on one side (the high byte of every ASCII character), a text
// in a byte encoding holds none. Also whether its line ends could be UTF-16: a
// NUL whose partner in its unit is a CR or an LF.
class Nul_Count {
 public:
  void Scan(const unsigned char* p, const unsigned char* end) {
    const unsigned char* const start = p;
    if (p == end) return;
    if (be_waiting_) Partner(0, *p);
    be_waiting_ = false;
    if (!line_byte_)
      line_byte_ = std::memchr(p, '\n', static_cast<std::size_t>(end - p)) ||
                   std::memchr(p, '\r', static_cast<std::size_t>(end - p));
    while ((p = static_cast<const unsigned char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)))) != nullptr) {
      const int side = static_cast<int>((offset_ + static_cast<std::uint64_t>(p - start)) & 1);
      ++side_[side];
      // The partner: the byte before an odd NUL (little-endian), after an
      // even one (big-endian).
      if (side == 1) {
        Partner(1, p != start ? p[-1] : prev_);
      } else if (p + 1 != end) {
        Partner(0, p[1]);
      } else {
        be_waiting_ = true;
      }
      if (++p == end) break;
    }
    offset_ += static_cast<std::uint64_t>(end - start);
    prev_ = end[-1];
  }
  std::int64_t Total() const { return side_[0] + side_[1]; }
  // UTF-16 LE or BE when most NULs fall on one side of an even-sized
  // source (the other side holds those of U+3000, U+4E00 and the like) and,
  // if it holds a CR or LF byte, one of them is a line end in UTF-16;
  // Shift_Jis (no judgement) otherwise.
  Text_Encoding Utf16() const {
    if (Total() == 0 || (offset_ & 1) != 0 || side_[0] == side_[1]) return Text_Encoding::Shift_Jis;
    const int side = side_[1] > side_[0] ? 1 : 0;
    if (line_byte_ && line_units_[side] == 0) return Text_Encoding::Shift_Jis;
    return side == 1 ? Text_Encoding::Utf16_Le : Text_Encoding::Utf16_Be;
  }

 private:
  // `side`: 1 for a little-endian unit (NUL odd), 0 for a big-endian one.
  void Partner(int side, unsigned char partner) {
    if (partner == '\n' || partner == '\r') ++line_units_[side];
  }
  std::int64_t side_[2]{};
  std::int64_t line_units_[2]{};
  bool line_byte_ = false;
  bool be_waiting_ = false;  // an even NUL ended the last piece
  unsigned char prev_ = 0;
  std::uint64_t offset_ = 0;
};

// One three-byte UTF-8 character at `p` whose lead byte is E1-EC or EE-EF
// (E0 and ED have a narrower second byte: Utf8_Sequence takes them).
inline bool Plain_Three_Byte(const unsigned char* p) {
  const unsigned lead = p[0];
  return lead - 0xE1u <= 0xEFu - 0xE1u && lead != 0xED && ((p[1] ^ 0x80u) | (p[2] ^ 0x80u)) < 0x40u;
}

// The bytes a0 a1 a2 a0 a1 a2 0 0 as an eight-byte value in memory order:
// a pattern for two characters at once, the same on any byte order.
constexpr std::uint64_t Two_Lanes(unsigned char a0, unsigned char a1, unsigned char a2) {
  return std::bit_cast<std::uint64_t>(std::array<unsigned char, 8>{a0, a1, a2, a0, a1, a2, 0, 0});
}

// Plain_Three_Byte for the two characters at `p` (eight bytes readable), by
// one load: the bytes' high bits give E0-EF and two trail bytes each, and the
// low halves of the two lead bytes must be neither 0 nor D (a half of 1 to
// F plus 7F sets the lane's high bit; so does the half XOR D unless it is D).
inline bool Two_Plain_Three_Byte(const unsigned char* p) {
  constexpr std::uint64_t kShape = Two_Lanes(0xF0, 0xC0, 0xC0), kWant = Two_Lanes(0xE0, 0x80, 0x80),
                          kHalf = Two_Lanes(0x0F, 0, 0), kD = Two_Lanes(0x0D, 0, 0),
                          kAdd = Two_Lanes(0x7F, 0, 0), kHigh = Two_Lanes(0x80, 0, 0);
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  const std::uint64_t half = v & kHalf;
  return (v & kShape) == kWant && ((half + kAdd) & ((half ^ kD) + kAdd) & kHigh) == kHigh;
}

#ifdef KORVEND_SCAN_SSE2
// Plain_Three_Byte for the five characters at `p` (sixteen bytes readable),
// by one load: E1-EF but ED where a lead byte stands (compared as signed
// bytes: E0 is -32, F0 -16), 80-BF (below C0, -64) where a trail byte does;
// the sixteenth byte is not looked at.
inline bool Five_Plain_Three_Byte(const unsigned char* p) {
  const __m128i lead_at = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
  const __m128i trail_at = _mm_setr_epi8(0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lead = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xED))),
                                        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))),
                                                      _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xF0)))));
  const __m128i trail = _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)));
  const __m128i ok = _mm_or_si128(_mm_and_si128(lead_at, lead), _mm_and_si128(trail_at, trail));
  return (_mm_movemask_epi8(ok) & 0x7FFF) == 0x7FFF;
}
#endif

// The run of three-byte UTF-8 characters that starts at `p` (most of a
// Japanese text): five at a time while sixteen bytes are left where the
// processor has SSE2, then two at a time while eight are: their count
// added to `wide`; where the run stops, at the first byte that starts
// anything else (or a character that starts with E0 or ED), or fewer than
// three bytes before `end`.
inline const unsigned char* Past_Three_Byte_Run(const unsigned char* p, const unsigned char* end, std::int64_t& wide) {
  const unsigned char* const from = p;
#ifdef KORVEND_SCAN_SSE2
  while (end - p >= 16 && Five_Plain_Three_Byte(p)) p += 15;
#endif
  while (end - p >= 8 && Two_Plain_Three_Byte(p)) p += 6;
  while (end - p >= 3 && Plain_Three_Byte(p)) p += 3;
  wide += (p - from) / 3;
  return p;
}

// A two-byte UTF-8 character that Shift-JIS reads as two half-width kana
// (C2-DF, then A1-BF: "ﾈｺ" is C8 BA, U+023A) and that lies outside the
// blocks that Latin, Greek, Cyrillic, Hebrew and Arabic text is written in
// (U+00A0-U+017F, U+0300-U+06FF). A short file of nothing else (but blanks
// and line ends) is a few half-width kana in Shift-JIS, not such letters.
constexpr bool Kana_Like(std::uint32_t cp, unsigned second) {
  return second >= 0xA1 && !(cp >= 0xA0 && cp <= 0x17F) && !(cp >= 0x300 && cp <= 0x6FF);
}



// Judges from the whole content, handed over piece by piece. The mark is
// looked for in the first three bytes, however the pieces fall; only a file
// without one, judged automatically, is read further: its UTF-8 sequences
// counted (well-formed of two bytes, of three or four, broken), its
// validity as CP932 and as EUC-JP checked, its NUL bytes counted.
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
    if (!guess_) return false;
    if (decided_) {
      Count_Nuls(piece);
      return true;
    }
    Scan(piece);
    // Neither UTF-8 nor EUC-JP once the file is not well-formed UTF-8, not
    // EUC-JP, and the rest, however it goes on, cannot give 8 wide
    // characters per broken sequence: the rest of a long Shift-JIS file is
    // only looked at for NUL bytes.
    if (broken_ > 0 && left_ >= 0 && !euc_.Valid_So_Far() && 8 * broken_ > wide_ + left_ / 3 + 1) decided_ = true;
    return true;
  }
  Source_Encoding Result() {
    if (!started_) {
      Start();
      if (guess_) Scan(head_);
    }
    Source_Encoding judged;
    judged.encoding = guess_ ? Guess() : encoding_;
    if (judged.encoding == Text_Encoding::Shift_Jis) judged.nul_bytes = nuls_.Total();
    return judged;
  }
  // What the pieces so far point to: Result for a source that ended after
  // their last whole character (a sequence or a pair that the last piece
  // cut is left out, as the rest would complete it). The judgement itself
  // goes on unchanged.
  Source_Encoding Likely() const {
    Judge so_far(*this);
    so_far.pending_size_ = 0;
    so_far.check_.Drop_Carry();
    so_far.euc_.Drop_Unfinished();
    return so_far.Result();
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
      case Encoding_Choice::Euc_Jp:
        encoding_ = Text_Encoding::Euc_Jp;
        break;
      case Encoding_Choice::Auto:
        encoding_ = mark == Text_Encoding::Shift_Jis ? Text_Encoding::Utf8 : mark;
        guess_ = mark == Text_Encoding::Shift_Jis;
        break;
    }
  }
  // The judgement of a file without a mark, in this order:
  //  - NUL bytes mostly on one side of an even-sized file: UTF-16;
  //  - all well-formed UTF-8 with something that is not ASCII: UTF-8, but
  //    for a short file whose only such characters are Kana_Like (a few
  //    half-width kana in Shift-JIS);
  //  - valid EUC-JP with something that is not ASCII: EUC-JP when it is
  //    not valid CP932, or when it is but holds a kana (a
  //    kanji-only text that is valid both ways stays Shift-JIS, byte for
  //    byte);
  //  - not valid CP932 and 8 wide UTF-8 characters or more for each broken
  //    sequence: UTF-8 with a few broken bytes;
  //  - anything else: Shift-JIS.
  Text_Encoding Guess() {
    if (const Text_Encoding utf16 = nuls_.Utf16(); utf16 != Text_Encoding::Shift_Jis) return utf16;
    if (decided_) return Text_Encoding::Shift_Jis;
    Scan_End();
    const bool cp932 = check_.Valid_At_End();
    if (broken_ == 0 && wide_ + two_byte_ > 0)
      return Kana_Alone() && cp932 ? Text_Encoding::Shift_Jis : Text_Encoding::Utf8;
    if (euc_.Valid_Text() && (!cp932 || euc_.Kana() > 0)) return Text_Encoding::Euc_Jp;
    if (!cp932 && wide_ >= 8 * broken_) return Text_Encoding::Utf8;
    return Text_Encoding::Shift_Jis;
  }
  // A file of at most kKana_Alone_Bytes whose characters beyond ASCII are
  // all Kana_Like and whose ASCII is blanks and line ends.
  bool Kana_Alone() const {
    if (wide_ > 0 || two_byte_ != kana_like_ || seen_ > kKana_Alone_Bytes) return false;
    for (char c : start_)
      if (static_cast<unsigned char>(c) < 0x80 && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
  }
  void Count_Nuls(std::string_view piece) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(piece.data());
    nuls_.Scan(begin, begin + piece.size());
  }
  void Count(const unsigned char* p, std::size_t avail, bool at_end, std::size_t& used) {
    std::uint32_t cp = 0;
    const int n = Utf8_Sequence(p, avail, cp);
    if (n == 2) {
      ++two_byte_;
      if (Kana_Like(cp, p[1])) ++kana_like_;
      used = 2;
    } else if (n > 0) {
      ++wide_;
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
    if (seen_ < kKana_Alone_Bytes) start_.append(piece.substr(0, static_cast<std::size_t>(kKana_Alone_Bytes - seen_)));
    seen_ += static_cast<std::int64_t>(piece.size());
    nuls_.Scan(begin, end);
    euc_.Scan(begin, end);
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
    // A run of three-byte characters, the common case, in a loop of its own
    // once one has come (a Shift-JIS source's bytes seldom are one: they
    // cost the one test).
    if (end - p >= 3 && Plain_Three_Byte(p)) {
      ++wide_;
      return Past_Three_Byte_Run(p + 3, end, wide_);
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
  static constexpr std::int64_t kKana_Alone_Bytes = 64;
  std::string start_;  // the first bytes, for Kana_Alone
  std::int64_t seen_ = 0;
  bool started_ = false;
  Text_Encoding encoding_ = Text_Encoding::Shift_Jis;
  bool guess_ = false;
  unsigned char pending_[4]{};
  std::size_t pending_size_ = 0;
  std::int64_t broken_ = 0, two_byte_ = 0, kana_like_ = 0, wide_ = 0;
  Cp932_Check check_;
  Euc_Check euc_;
  Nul_Count nuls_;
};

}  // namespace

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

Source_Encoding Source_Judge::Likely() const { return state_->judge.Likely(); }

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

}  // namespace korvend
