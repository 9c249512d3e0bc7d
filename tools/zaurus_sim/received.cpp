/*
 * Prints the received bytes for a reader. Print_Received sets the optical end bytes aside, sends
 * the rest through To_Utf8, either directly or after the viewer-table formatter, and then names
 * the end bytes again. The row count comes from the unconverted bytes, so it is the same in both
 * views.
 */
#include "received.h"

#include <iconv.h>

#include <cerrno>

#include <string_view>

#include "convert/viewer_table.h"

namespace zsim {
namespace {

constexpr std::string_view kEnd_Bytes("\x1A\x0D\x0A", 3);

// Shift-JIS (code page 932) as UTF-8, CR dropped; a byte that does not
// convert shows as '?'.
std::string To_Utf8(std::string_view sjis) {
  std::string out;
  iconv_t cd = ::iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(sjis);
  std::string in(sjis);
  char* src = in.data();
  std::size_t left = in.size();
  char buffer[4096];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = ::iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // E2BIG only means that the buffer is full, and the loop goes on. Otherwise one byte is
    // skipped, so a lone lead byte 81 at the end gives one '?'.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++src;
      --left;
    }
  }
  ::iconv_close(cd);
  std::string shown;
  for (char c : out) {
    if (c != '\r') shown += c;
  }
  return shown;
}

long Rows(std::string_view data) {
  long rows = 0;
  for (std::size_t at = 0; at < data.size(); ++at) {
    // A row is a line that begins with "D", quotes included.
    if ((at == 0 || data[at - 1] == '\n') && data.substr(at, 3) == "\"D\"") ++rows;
  }
  return rows;
}

}  // namespace

void Print_Received(std::FILE* out, const std::string& data, Method method, View view) {
  std::string_view body(data);
  // Cable data needs no such cut, as Stream_Receiver has already removed its end mark.
  const bool end_bytes = method == Method::Optical && body.size() >= 3 && body.substr(body.size() - 3) == kEnd_Bytes;
  if (end_bytes) body.remove_suffix(3);
  std::fprintf(out, "\n== The simulated Zaurus received %zu bytes:\n", data.size());
  switch (view) {
    case View::Text: {
      const std::string text = To_Utf8(body);
      std::fputs(text.c_str(), out);
      if (!text.empty() && text.back() != '\n') std::fputc('\n', out);
      break;
    }
    case View::Table: {
      const std::string table = To_Utf8(korvend::Format_Viewer_Table(korvend::Read_Viewer_Table(body)));
      std::fputs(table.c_str(), out);
      if (!table.empty() && table.back() != '\n') std::fputc('\n', out);
      break;
    }
  }
  if (end_bytes) std::fputs("   ... and the end bytes 1A 0D 0A\n", out);
  std::fprintf(out, "== %ld rows of PC Viewer data.\n\n", Rows(body));
}

}  // namespace zsim
