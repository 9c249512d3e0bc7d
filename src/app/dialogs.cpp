/*
 * Splits a file-open filter in two passes: first at each "|" into parts, then the parts in pairs,
 * the second of each pair being cut at ";" into patterns.
 */
#include "app/dialogs.h"

namespace korvend {

std::vector<File_Filter> Parse_Filter(std::string_view filter) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // A "|" at the very end leaves start at the size, so it adds no empty part.
  while (start < filter.size()) {
    auto bar = filter.find('|', start);
    if (bar == std::string_view::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<File_Filter> out;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    File_Filter entry;
    entry.name = std::string(parts[i]);
    const std::string_view patterns = i + 1 < parts.size() ? parts[i + 1] : std::string_view{};
    std::size_t p = 0;
    while (p < patterns.size()) {
      auto semi = patterns.find(';', p);
      if (semi == std::string_view::npos) semi = patterns.size();
      // Empty patterns, as in "*.CSV;;*.TXT", are dropped.
      if (semi > p) entry.patterns.emplace_back(patterns.substr(p, semi - p));
      p = semi + 1;
    }
    if (entry.patterns.empty()) entry.patterns.emplace_back("*.*");
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace korvend
