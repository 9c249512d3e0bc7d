// Characters of code page 932 as the conversions walk them.
//
// A lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte (0x40-0x7E,
// 0x80-0xFC) is one double-byte character. A lead byte followed by anything
// else - a line end, the end of the file, a blank, a control byte - is taken
// as a character of one byte, so broken text never swallows a line end.
#pragma once

#include "base/text.h"

namespace korvend {

constexpr bool Is_Trail_Byte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

}  // namespace korvend
