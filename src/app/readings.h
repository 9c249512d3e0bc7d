// The readings the user picked for single files: the preview window's list
// of encodings (ui/preview_window.h) remembers its choice for the file, and
// the next conversion or send of that file reads it so.
//
// The store is the file KORVEND.ENC of the settings directory, written only
// by the preview and read afresh by the program at every use (the preview is
// a process of its own). One line per file, the newest first, at most
// kReadings_Kept lines, each ending in LF:
//   <the choice's option word> <blank> <the file's path>
// for instance "utf-8 /home/kei/prices.csv". The word is the --encoding
// option's (convert/encodings.h); the path is in the system's form
// (base/platform.h), made absolute and without "." and ".." parts, so that
// the preview (given a path relative to where it was started) and the
// program (which holds absolute paths) name a file alike; otherwise paths are
// compared byte for byte. 自動 is never stored: choosing it removes the
// file's line. A path with CR or LF in it cannot be stored.
//
// Failures. The store is a convenience: a missing, unreadable, damaged (a
// line without a known word, "auto", an empty path or a missing last LF) or
// oversized (over kReadings_Max_Bytes) file reads as an empty store, never as
// an error; the next save writes it anew. Saving replaces the file as a whole
// (Replace_File, base/files.h), so a crash leaves the old store or the new.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/encodings.h"

namespace korvend {

inline constexpr const char* kReadings_File = "KORVEND.ENC";
inline constexpr std::size_t kReadings_Kept = 16;
// Far above kReadings_Kept lines of the longest paths the systems allow.
inline constexpr std::size_t kReadings_Max_Bytes = 256 * 1024;

// The form of `path` the store keeps: absolute (against the current
// directory) and lexically normal; `path` itself when the system cannot say.
std::string Reading_Key(const std::string& path);

class Readings {
 public:
  // The store written as `bytes`; empty when they are damaged or oversized.
  // Of more than kReadings_Kept lines the newest are kept.
  static Readings Parse(std::string_view bytes);
  // The file's bytes, as Parse reads them.
  std::string Text() const;

  // The choice remembered for `path`; nothing when there is none.
  std::optional<Encoding_Choice> Look_Up(const std::string& path) const;
  // Remembers `choice` for `path` as the newest line, dropping the oldest
  // beyond kReadings_Kept; Auto forgets the path. False, and nothing
  // changed, for a path that cannot be stored (empty, or with CR or LF).
  bool Set(const std::string& path, Encoding_Choice choice);
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string key;  // Reading_Key of the path
    Encoding_Choice choice;
  };
  std::vector<Entry> entries_;  // the newest first
};

// KORVEND.ENC of `settings_dir`.
std::string Readings_Path(const std::string& settings_dir);
// The store of `settings_dir`; empty when it is missing, unreadable, damaged
// or oversized.
Readings Load_Readings(const std::string& settings_dir);
// Writes the store to `settings_dir`, making the directory when missing.
// False with the system's reason (CP932) in `os_error` when it cannot; the
// old store is then left as it was.
bool Save_Readings(const std::string& settings_dir, const Readings& readings, std::string* os_error = nullptr);

// How `path` is read: `option` (the --encoding option) when it was given,
// else what the store of `settings_dir` remembers for the path, else Auto.
Encoding_Choice Reading_For(const std::optional<Encoding_Choice>& option, const std::string& settings_dir,
                            const std::string& path);

}  // namespace korvend
