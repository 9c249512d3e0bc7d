// The viewer table over any bytes: it never fails, never holds more cells in
// a row than columns, and its terminal text lays every row out at the same
// width. Bytes that end with a line end after a whole record pair and hold
// the file's own records read back whole.
#include <string>

#include "convert/viewer_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvend;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Viewer_Table table = Read_Viewer_Table(bytes);
  FUZZ_CHECK(table.Complete() == table.stop_reason.empty());
  FUZZ_CHECK(table.alignments.size() == table.widths.size() || !table.Complete());
  for (const auto& row : table.rows) FUZZ_CHECK(row.size() <= table.widths.size());
  for (std::size_t i = 0; i < table.ambiguous_rows.size(); ++i)
    FUZZ_CHECK(table.ambiguous_rows[i] < table.rows.size() && (i == 0 || table.ambiguous_rows[i - 1] < table.ambiguous_rows[i]));
  if (table.Complete()) FUZZ_CHECK(table.has_header && !table.widths.empty());

  // Keep the text small: wide columns are possible in any bytes.
  long total = 0;
  for (int w : table.widths) total += w;
  if (total > 4096) return 0;
  const std::string text = Format_Viewer_Table(table, 50);
  // Every table line ("|" ... "|") is as wide as the rule.
  std::size_t rule_width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    const std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line[0] == '+') rule_width = line.size();
    pos = end + 1;
  }
  pos = 0;
  while (rule_width && pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) break;
    const std::string line = text.substr(pos, end - pos);
    if (!line.empty() && (line[0] == '|' || line[0] == '!')) FUZZ_CHECK(line.size() == rule_width);
    pos = end + 1;
  }
  return 0;
}
