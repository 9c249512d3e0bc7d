// Reading a source as CP932: what it is written in (encodings.h), its
// judgement (judge.h) and its conversion (decoder.h), and the two ways the
// conversions use them: a file opened through the decoder, bytes in memory
// converted at once.
#pragma once

#include <string>
#include <string_view>

#include "base/byte_io.h"
#include "convert/decoder.h"
#include "convert/encodings.h"
#include "convert/judge.h"

namespace korvend {

// Opens `path` as `judged` says: a converted source through `decoder`, which
// must outlive the reading. False (with in.Error()) when it cannot be opened.
bool Open_Source(In_File& in, const std::string& path, const Source_Encoding& judged,
                 Cp932_Decoder& decoder);

// The CP932 form of bytes in memory, as judged; the replacements to
// `replaced` when given.
std::string To_Cp932(std::string_view bytes, const Source_Encoding& judged, Replacements* replaced = nullptr);

// Encoding_Text and Replaced_Message, which name these, are in convert/messages.h.

}  // namespace korvend
