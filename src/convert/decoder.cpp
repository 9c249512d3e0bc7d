#include "convert/decoder.h"

#include <bit>
#include <cstring>

#include "base/byte_scan.h"
#include "convert/cp932_map.h"
#include "convert/kana.h"

namespace korvend {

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

Cp932_Decoder::Cp932_Decoder(Text_Encoding encoding)
    : encoding_(encoding), encode_(The_Tables().encode.data()) {}

void Cp932_Decoder::Replace(std::uint32_t what, bool broken, const char* out) {
  if (++replaced_.count == 1) {
    replaced_.first_at = out_before_ + (out - piece_out_);
    const bool by_runs = encoding_ == Text_Encoding::Utf8 || encoding_ == Text_Encoding::Utf8_Bom ||
                         encoding_ == Text_Encoding::Euc_Jp;
    replaced_.first_line = by_runs ? raw_line_ : line_;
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
    Replace(cp, false, out);
    return Put_Code(kGeta, out);
  }
  return Put_Code(code, out);
}

char* Cp932_Decoder::Put_Broken(unsigned char first, char* out) {
  out = Flush_Held(out);
  started_ = true;
  if (replaced_.count == 0) Count_Line(first);
  Replace(first, true, out);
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

bool Cp932_Decoder::Finish_Pending(const unsigned char*& p, const unsigned char* end, bool at_end, char*& out,
                                   Sequence_Reader read, Sequence_Writer put) {
  while (pending_size_ > 0) {
    std::size_t have = pending_size_;
    unsigned char seq[4];
    std::memcpy(seq, pending_, have);
    while (have < 4 && p + (have - pending_size_) != end) seq[have] = p[have - pending_size_], ++have;
    std::uint32_t value = 0;
    const int n = read(seq, have, value);
    if (n == 0 && !at_end) {  // still unfinished: all of this piece is in it
      std::memcpy(pending_, seq, have);
      pending_size_ = have;
      return false;
    }
    const std::size_t used = n > 0 ? static_cast<std::size_t>(n) : n < 0 ? static_cast<std::size_t>(-n) : have;
    if (n > 0) {
      out = (this->*put)(value, out);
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
  return true;
}

std::size_t Cp932_Decoder::Filter(const char* in, std::size_t size, bool at_end, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  char* const start = out;
  piece_out_ = start;
  switch (encoding_) {
    case Text_Encoding::Shift_Jis:
      if (size) std::memcpy(out, in, size);
      out_before_ += static_cast<std::int64_t>(size);
      return size;
    case Text_Encoding::Utf8:
    case Text_Encoding::Utf8_Bom:
      out = Utf8(p, p + size, at_end, out);
      break;
    case Text_Encoding::Utf16_Le:
    case Text_Encoding::Utf16_Be:
      out = Utf16(p, p + size, at_end, out);
      break;
    case Text_Encoding::Euc_Jp:
      out = Euc_Jp(p, p + size, at_end, out);
      break;
  }
  if (at_end) out = Flush_Held(out);
  out_before_ += out - start;
  return static_cast<std::size_t>(out - start);
}

}  // namespace korvend
