// The decoder's output for bytes handed over in pieces of a given size, as a
// reader hands them over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/decoder.h"

namespace korvend::test {

// The decoder's output for `bytes`, handed over in pieces of `piece` bytes;
// its replacements to `replaced` when given. Each piece is a copy with zero
// bytes after it, so that a decoder which looked past a piece's end would
// not see the next piece's bytes there.
inline std::string Decode(Text_Encoding encoding, std::string_view bytes, std::size_t piece = 1 << 20,
                          Replacements* replaced = nullptr) {
  Cp932_Decoder decoder(encoding);
  std::string out;
  std::vector<char> buffer;
  std::string part;
  for (std::size_t at = 0;; at += piece) {
    part.assign(at < bytes.size() ? bytes.substr(at, piece) : std::string_view());
    const std::size_t size = part.size();
    part.append(8, '\0');
    const bool end = at + piece >= bytes.size();
    buffer.resize(decoder.Max_Out(size));
    out.append(buffer.data(), decoder.Filter(part.data(), size, end, buffer.data()));
    if (end) break;
  }
  if (replaced) *replaced = decoder.Replaced();
  return out;
}

}  // namespace korvend::test
