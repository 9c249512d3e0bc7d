// Inside the convert layer: kana and the combining sound marks, which the
// decoder composes into the precomposed kana that CP932 has.
#pragma once

#include <cstdint>

namespace korvend {

inline constexpr unsigned kSpacing_Voiced = 0x814A;       // ゛
inline constexpr unsigned kSpacing_Semi_Voiced = 0x814B;  // ゜
inline constexpr std::uint32_t kVoiced = 0x3099;
inline constexpr std::uint32_t kSemi_Voiced = 0x309A;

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
inline constexpr Composable kComposable;

}  // namespace korvend
