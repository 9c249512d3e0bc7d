// Searches over bytes in memory that the readers run on every byte they
// take: where the next of a few given bytes stands, where a run of ASCII
// ends. Sixteen bytes at a time where the processor has SSE2 (every x86-64),
// else eight at a time in a machine word; the last few bytes of a range one
// at a time. Nothing is read outside [p, end).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KORVEND_SCAN_SSE2 1
#endif

namespace korvend {

// A byte 80 in each place where `x` holds a zero byte, else 0 (exact: no
// carry runs from one byte into the next).
constexpr std::uint64_t Zero_Bytes(std::uint64_t x) {
  constexpr std::uint64_t k7f = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & k7f) + k7f) | x | k7f);
}

namespace scan_detail {

constexpr std::uint64_t Repeated(unsigned char c) { return 0x0101010101010101ull * c; }

// The offset of the first marked byte of a word loaded from memory, its
// marks being the high bits of its bytes.
inline int First_Marked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(marks) / 8;
  return std::countl_zero(marks) / 8;
}

}  // namespace scan_detail

// The set bits of a 16-bit mask (one bit per byte of a 16-byte block),
// counted without a popcount instruction, which plain x86-64 lacks (the
// library call instead costs more than the block's other work).
constexpr int Count_Bits16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return static_cast<int>((x + (x >> 8)) & 0x1Fu);
}

// The first byte of [p, end) that is `a`, `b` or `c`, or `end`.
inline const char* Find_First_Of(const char* p, const char* end, char a, char b, char c) {
#ifdef KORVEND_SCAN_SSE2
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
    if (const int mask = _mm_movemask_epi8(hit)) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  const std::uint64_t ka = scan_detail::Repeated(static_cast<unsigned char>(a));
  const std::uint64_t kb = scan_detail::Repeated(static_cast<unsigned char>(b));
  const std::uint64_t kc = scan_detail::Repeated(static_cast<unsigned char>(c));
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (const std::uint64_t hit = Zero_Bytes(word ^ ka) | Zero_Bytes(word ^ kb) | Zero_Bytes(word ^ kc))
      return p + scan_detail::First_Marked(hit);
    p += 8;
  }
  while (p != end && *p != a && *p != b && *p != c) ++p;
  return p;
}

// The first byte of [p, end) that is not ASCII (80 or above), or `end`.
inline const unsigned char* Past_Ascii(const unsigned char* p, const unsigned char* end) {
#ifdef KORVEND_SCAN_SSE2
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const int mask = _mm_movemask_epi8(v)) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (const std::uint64_t high = word & 0x8080808080808080ull) return p + scan_detail::First_Marked(high);
    p += 8;
  }
  while (p != end && *p < 0x80) ++p;
  return p;
}

}  // namespace korvend
