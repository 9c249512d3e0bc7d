/*
 * Remembers which encoding was chosen for which file in a small text store, one line per file, the
 * latest choice first. Loading reads the whole store and parses it into entries; Set changes only
 * that copy in memory, and Save_Readings writes the whole text back. Parsing and writing share one
 * line form, so a change to one needs the same change in the other.
 */
#include "app/readings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/byte_io.h"
#include "base/files.h"
#include "base/platform.h"

namespace korvend {

namespace {

// A line break inside a path would split its entry into two lines of the store.
bool Storable(const std::string& path) { return !path.empty() && path.find_first_of("\r\n") == std::string::npos; }

// The whole store file, or nothing when it is missing, unreadable or larger
// than the store may be.
std::optional<std::string> Read_Store(const std::string& path) {
  In_File in;
  if (!in.Open(path)) return std::nullopt;
  std::string bytes;
  for (std::string_view piece = in.Window(); !piece.empty(); piece = in.Window()) {
    // Tested before the append, so the text in memory stays within the limit; a store of exactly
    // that size is still taken.
    if (bytes.size() + piece.size() > kReadings_Max_Bytes) return std::nullopt;
    bytes += piece;
    in.Skip(piece.size());
  }
  if (in.Failed()) return std::nullopt;
  return bytes;
}

}  // namespace

// Makes the path absolute and tidies it as text only: "a/../b.csv" under /d becomes "/d/b.csv".
// Links are not resolved.
std::string Reading_Key(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(os::Fs_Path(path), ec);
  if (ec) return path;
  return os::Path_Of(absolute.lexically_normal());
}

Readings Readings::Parse(std::string_view bytes) {
  Readings readings;
  if (bytes.size() > kReadings_Max_Bytes) return readings;
  // The final newline also lets the find below succeed in every round; without one, end + 1 would
  // wrap to 0 and the loop would not advance.
  if (!bytes.empty() && bytes.back() != '\n') return readings;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    // Only the first blank separates, so the path may hold blanks itself.
    const std::size_t blank = line.find(' ');
    Encoding_Choice choice;
    if (blank == std::string_view::npos || !Parse_Encoding_Choice(line.substr(0, blank), choice) ||
        choice == Encoding_Choice::Auto)
      return Readings{};
    const std::string key(line.substr(blank + 1));
    if (!Storable(key)) return Readings{};
    // For a repeated path the first line, the newer one, wins.
    const bool known = std::any_of(readings.entries_.begin(), readings.entries_.end(),
                                   [&](const Entry& e) { return e.key == key; });
    if (!known && readings.entries_.size() < kReadings_Kept) readings.entries_.push_back({key, choice});
  }
  return readings;
}

std::string Readings::Text() const {
  std::string text;
  for (const Entry& e : entries_) {
    text += Row_Of(e.choice).word;
    text += ' ';
    text += e.key;
    text += '\n';
  }
  return text;
}

std::optional<Encoding_Choice> Readings::Look_Up(const std::string& path) const {
  if (!Storable(path)) return std::nullopt;
  const std::string key = Reading_Key(path);
  for (const Entry& e : entries_)
    if (e.key == key) return e.choice;
  return std::nullopt;
}

bool Readings::Set(const std::string& path, Encoding_Choice choice) {
  if (!Storable(path)) return false;
  const std::string key = Reading_Key(path);
  // Removing the old entry first keeps keys unique and moves a path set again to the front; for
  // Auto the removal is all that happens.
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
  if (choice == Encoding_Choice::Auto) return true;
  entries_.insert(entries_.begin(), Entry{key, choice});
  if (entries_.size() > kReadings_Kept) entries_.resize(kReadings_Kept);
  return true;
}

std::string Readings_Path(const std::string& settings_dir) { return Join_Path(settings_dir, kReadings_File); }

Readings Load_Readings(const std::string& settings_dir) {
  const std::optional<std::string> bytes = Read_Store(Readings_Path(settings_dir));
  return bytes ? Readings::Parse(*bytes) : Readings{};
}

bool Save_Readings(const std::string& settings_dir, const Readings& readings, std::string* os_error) {
  std::error_code ec;
  std::filesystem::create_directories(os::Fs_Path(settings_dir), ec);  // a failure shows in the write
  return Replace_File(Readings_Path(settings_dir), readings.Text(), os_error);
}

Encoding_Choice Reading_For(const std::optional<Encoding_Choice>& option, const std::string& settings_dir,
                            const std::string& path) {
  if (option) return *option;
  // A store that is missing or refused, and a path without an entry, end as Auto.
  return Load_Readings(settings_dir).Look_Up(path).value_or(Encoding_Choice::Auto);
}

}  // namespace korvend
