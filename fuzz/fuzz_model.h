// The tests' model of the conversions (tests/convert/model.h) for the fuzz
// targets, in a library of its own that is built without the fuzzer's
// coverage: it is the yardstick, not what is fuzzed, so its branches neither
// steer the fuzzer nor cost it the tracing of every comparison.
#pragma once

#include <string>
#include <string_view>

#include "base/host.h"

namespace korvend::fuzz {

// The send file that a CSV conversion of `file` under `title` gives (empty
// when the conversion refuses the file).
std::string Expected_Csv(std::string_view file, std::string_view title, const Local_Time& when);
// The send file that a text conversion of `file` gives, with or without Del_Cr.
std::string Expected_Text(std::string_view file, bool del_cr, std::string_view title, const Local_Time& when);

}  // namespace korvend::fuzz
