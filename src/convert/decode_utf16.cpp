// The reading step of UTF-16, either byte order: a unit at a time,
// surrogate pairs joined.
#include "convert/decoder.h"

namespace korvend {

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

}  // namespace korvend
