// Small helpers of the CP932 conversions of paths and system texts, which
// take a text part by part between "/" characters.
#pragma once

#include <string_view>

namespace korvend::os {

inline bool Is_Ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Calls `part` for each run of bytes between '/' characters and `slash` for
// each '/', in order.
template <typename Part, typename Slash>
void For_Each_Part(std::string_view text, Part&& part, Slash&& slash) {
  for (;;) {
    const std::size_t at = text.find('/');
    part(text.substr(0, at));
    if (at == std::string_view::npos) return;
    slash();
    text.remove_prefix(at + 1);
  }
}

}  // namespace korvend::os
