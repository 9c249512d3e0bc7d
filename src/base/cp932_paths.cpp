// The CP932 forms of paths (the FILE = value of KORVEND.INI) and of system
// texts: the same on every system, part by part; each system converts one
// name (platform.h).
#include <algorithm>

#include "base/platform.h"
#include "base/text.h"

namespace korvend::os {
namespace {

bool Is_Ascii(std::string_view text) {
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

// The CP932 form of one part of a path, when it has one that reads back as
// the same part: a UTF-8 part converted (a character that CP932 lacks, or
// one that it only has a stand-in for, such as ¥ for a backslash, gives
// nothing), a raw CP932 part as it is.
std::optional<std::string> Part_To_Cp932(std::string_view part) {
  if (Is_Ascii(part)) return std::string(part);
  if (!Is_Utf8(part)) {
    if (!Utf8_Of_Cp932(part)) return std::nullopt;
    return std::string(part);
  }
  return Exact_Cp932_Of_Utf8(part);
}

}  // namespace

std::optional<std::string> Path_To_Cp932(const std::string& path) {
  std::string out;
  bool ok = true;
  For_Each_Part(
      path,
      [&](std::string_view part) {
        const auto cp932 = Part_To_Cp932(part);
        if (!cp932) ok = false;
        if (ok) out += *cp932;
      },
      [&] { out += '/'; });
  if (!ok) return std::nullopt;
  return out;
}

std::string Path_To_Cp932_Keeping(const std::string& path) {
  std::string out;
  For_Each_Part(
      path, [&](std::string_view part) { out += Part_To_Cp932(part).value_or(std::string(part)); },
      [&] { out += '/'; });
  return out;
}

std::string Path_From_Cp932(std::string_view cp932) {
  std::string out;
  For_Each_Part(
      cp932,
      [&](std::string_view part) {
        const auto converted = Is_Ascii(part) ? std::nullopt : Utf8_Of_Cp932(part);
        if (!converted) {
          out += part;
          return;
        }
        // A name written by a CP932 system may sit on this disk in either
        // form: converted (as this program writes it), or as the raw CP932
        // bytes of a copy from an old disk.
        if (!Entry_Exists(out + *converted) && Entry_Exists(out + std::string(part))) {
          out += part;
        } else {
          out += *converted;
        }
      },
      [&] { out += '/'; });
  return out;
}

std::string Cp932_Text(std::string_view text) {
  std::string out;
  For_Each_Part(
      text,
      [&](std::string_view part) {
        if (Is_Ascii(part) || !Is_Utf8(part)) {
          out += part;
          return;
        }
        if (const auto whole = Shown_Cp932_Of_Utf8(part)) {
          out += *whole;
          return;
        }
        while (!part.empty()) {
          const std::size_t n = std::max<std::size_t>(Utf8_Char(part), 1);
          out += Shown_Cp932_Of_Utf8(part.substr(0, n)).value_or("?");
          part.remove_prefix(std::min(n, part.size()));
        }
      },
      [&] { out += '/'; });
  return out;
}

}  // namespace korvend::os
