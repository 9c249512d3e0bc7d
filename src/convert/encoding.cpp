/*
 * Ties the judgement of a source to its decoding: the same judgement decides whether a file read
 * by pieces, or bytes converted at once, pass through a Cp932_Decoder or stay as they are, and
 * what notice the user gets.
 */
#include "convert/encoding.h"

#include "convert/conv_host.h"
#include "convert/messages.h"

namespace korvend {

bool Open_Source(In_File& in, const std::string& path, const Source_Encoding& judged, Cp932_Decoder& decoder) {
  if (!in.Open(path)) return false;
  // Assigned afresh, converted or not, so that no line count, pending byte or replacement of an
  // earlier source carries over.
  decoder = Cp932_Decoder(judged.encoding);
  if (judged.Converted()) in.Set_Filter(&decoder);
  return true;
}

std::string To_Cp932(std::string_view bytes, const Source_Encoding& judged, Replacements* replaced) {
  if (!judged.Converted()) return std::string(bytes);
  Cp932_Decoder decoder(judged.encoding);
  std::string out(decoder.Max_Out(bytes.size()), '\0');
  std::size_t n = decoder.Filter(bytes.data(), bytes.size(), false, out.data());
  // The empty closing call writes out a kana still held.
  n += decoder.Filter(nullptr, 0, true, out.data() + n);
  out.resize(n);
  if (replaced) *replaced = decoder.Replaced();
  return out;
}

bool Judge_Open_Source(Conv_Ctx& ctx, In_File& in, Source_Encoding& judged, std::int64_t size) {
  const auto yield = [](void* host) { static_cast<Conv_Host*>(host)->Process_Events(); };
  return Judge_Source(in, ctx.encoding, judged, size, yield, &ctx.host);
}

void Report_Source(Conv_Ctx& ctx, const Source_Encoding& judged) {
  if (ctx.read_as) *ctx.read_as = judged;
  if (!ctx.tell_source) return;
  if (const std::string notice = Source_Notice(judged); !notice.empty()) ctx.host.Show_Message(notice);
}

}  // namespace korvend
