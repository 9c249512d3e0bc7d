// The judgement of a source's encoding and its conversion to CP932 over any
// bytes: the first byte picks the choice (a row of Encoding_Rows, so every
// source encoding) and the size of the pieces.
//  - the decoder gives the same bytes whatever the pieces, never more than
//    Max_Out, and only CP932 characters;
//  - the judgement is the same in memory and through a reader, and a source
//    judged Shift-JIS is its own CP932 form;
//  - Conv_Csv over the file gives what the tests' model gives for its CP932
//    form, and a replacement notice exactly when something was replaced.
#include <string>
#include <vector>

#include "base/text.h"
#include "convert/csv_conv.h"
#include "convert/encoding.h"
#include "convert/messages.h"
#include "convert/model.h"  // the tests' model (tests/convert)
#include "fuzz_support.h"

namespace {

using namespace korvend;

std::string Decode(Text_Encoding encoding, std::string_view bytes, std::size_t piece, Replacements& replaced) {
  Cp932_Decoder decoder(encoding);
  std::string out;
  std::vector<char> buffer;
  for (std::size_t at = 0;; at += piece) {
    const std::string_view part = at < bytes.size() ? bytes.substr(at, piece) : std::string_view();
    const bool end = at + piece >= bytes.size();
    buffer.resize(decoder.Max_Out(part.size()));
    const std::size_t n = decoder.Filter(part.data(), part.size(), end, buffer.data());
    FUZZ_CHECK(n <= decoder.Max_Out(part.size()));
    out.append(buffer.data(), n);
    if (end) break;
  }
  replaced = decoder.Replaced();
  return out;
}

bool All_Cp932(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
    if (!Is_Lead_Byte(c) || i + 1 == text.size() || !Is_Cp932_Pair(c, static_cast<unsigned char>(text[i + 1])))
      return false;
    ++i;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto rows = Encoding_Rows();
  const Encoding_Choice choice = rows[data[0] % rows.size()].choice;
  const std::size_t piece = 1 + data[0] / rows.size();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Source_Encoding judged = Judge_Bytes(bytes, choice);
  {
    In_File in(piece);
    in.Open_Memory(bytes);
    Source_Encoding read;
    FUZZ_CHECK(Judge_Source(in, choice, read));
    FUZZ_CHECK(read.encoding == judged.encoding);
  }
  Replacements replaced;
  const std::string cp932 = To_Cp932(bytes, judged, &replaced);
  FUZZ_CHECK(replaced.count == judged.replaced.count && replaced.first_line == judged.replaced.first_line);
  if (!judged.Converted()) {
    FUZZ_CHECK(cp932 == bytes);
    FUZZ_CHECK(judged.replaced.count == 0);
  } else {
    Replacements in_pieces;
    FUZZ_CHECK(Decode(judged.encoding, bytes, piece, in_pieces) == cp932);
    FUZZ_CHECK(in_pieces.count == replaced.count && in_pieces.first_line == replaced.first_line &&
               in_pieces.first_char == replaced.first_char);
    FUZZ_CHECK(All_Cp932(cp932));
  }
  if (choice == Encoding_Choice::Auto && !judged.Converted() && Is_Utf8(bytes)) {
    // Well-formed UTF-8 stays Shift-JIS only when it is ASCII, or a short
    // file of nothing but half-width kana pairs (valid CP932 too, no byte E0
    // or above) and blanks.
    bool ascii = true;
    for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
      FUZZ_CHECK(All_Cp932(bytes));
      FUZZ_CHECK(bytes.size() <= 64);
      for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        FUZZ_CHECK(b < 0xE0);
        FUZZ_CHECK(b >= 0x80 || c == ' ' || c == '\t' || c == '\r' || c == '\n');
      }
    }
  }

  // The CSV conversion reads the file through the same decoder, a piece at a time.
  static const Work_Paths paths = Make_Work_Paths(fuzz::Scratch_Dir(), fuzz::Scratch_Dir());
  const std::string csv = fuzz::Scratch_Dir() + "/decoder.csv";
  fuzz::Write_File(csv, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  fuzz::Quiet_Host host;
  fuzz::Still_Clock clock;
  Csv_Notes notes;
  Conv_Ctx ctx{paths, host, clock, choice};
  ctx.noticed = &notes;
  std::string title = "FUZZ";
  const bool ok = Conv_Csv(ctx, csv, title);
  const std::string expected = test::Model_Csv(cp932, "FUZZ", clock.Local_Now());
  FUZZ_CHECK(ok == !expected.empty());
  if (ok) {
    FUZZ_CHECK(fuzz::Read_File(paths.send_path) == expected);
    // The reading's notice (replacements, NUL bytes), then the line ends
    // sent as blanks.
    FUZZ_CHECK(host.messages == (Source_Notice(judged).empty() ? 0 : 1) + (notes.line_breaks > 0 ? 1 : 0));
  }
  return 0;
}
