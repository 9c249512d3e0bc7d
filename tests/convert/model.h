// A plain in-memory model of the conversions' rules, written separately from
// the streaming code, to check its results on any input: whole files in,
// whole expected files out.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/host.h"
#include "convert/csv_conv.h"
#include "convert/text_conv.h"

namespace korvend::test {

// Bytes 0xA0 to 0xDF are left out, so half-width katakana such as 0xB1 count as single bytes. The
// unsigned parameter matters: as a signed char, 0x81 would be negative and fall in neither range.
inline bool Model_Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// The range takes in letters and lead bytes: 0x42 is both B and a trail byte. A byte can therefore
// be judged only by walking from the start of the line, never by looking at it alone.
inline bool Model_Trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The lines of a file; CR LF, LF and CR end a line.
inline std::vector<std::string> Model_Lines(std::string_view s) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      // CR LF is stepped over as one end, while LF CR makes two: "\r\n\n\r" gives three empty
      // lines.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += s[i];
    }
  }
  // A last line without an end still counts, but an end at the very end of the file opens no
  // further line. An empty file has no lines.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// One value of a file by the field reader's rules.
struct Model_Value {
  std::string text;
  bool ends_record = false;  // ended at a line end outside quotes, or at the end of the file
  int blanked = 0;           // line ends inside its quotes, each now a blank
  bool operator==(const Model_Value&) const = default;
};

inline std::vector<Model_Value> Model_Fields(std::string_view s) {
  std::vector<Model_Value> values;
  std::size_t i = 0;
  const std::size_t n = s.size();
  bool comma_at_end = false;
  while (i < n) {
    Model_Value v;
    while (i < n && s[i] == ' ') ++i;
    if (i < n && s[i] == '"') {
      ++i;
      while (i < n) {
        const char c = s[i];
        if (c == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            v.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (c == '\r' || c == '\n') {
          v.text += ' ';
          ++v.blanked;
          i += (c == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
          continue;
        }
        v.text += c;
        ++i;
      }
    }
    v.ends_record = true;  // unless a comma ends it
    while (i < n) {
      const char c = s[i];
      if (c == ',') {
        ++i;
        comma_at_end = i == n;
        v.ends_record = false;
        break;
      }
      if (c == '\r' || c == '\n') {
        i += (c == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
        break;
      }
      v.text += c;
      ++i;
    }
    values.push_back(v);
  }
  if (comma_at_end) values.push_back({"", true, 0});
  return values;
}

// The values' texts alone.
inline std::vector<std::string> Model_Values(std::string_view s) {
  std::vector<std::string> texts;
  for (auto& v : Model_Fields(s)) texts.push_back(v.text);
  return texts;
}

// The records of a file: its lines less the line ends inside quoted values;
// a quoted value that is never closed still ends the last record.
inline std::size_t Model_Records(std::string_view s) {
  std::size_t records = 0;
  for (const auto& v : Model_Fields(s)) records += v.ends_record ? 1 : 0;
  return records;
}

// The line ends inside quoted values of a file.
inline long long Model_Blanked(std::string_view s) {
  long long blanked = 0;
  for (const auto& v : Model_Fields(s)) blanked += v.blanked;
  return blanked;
}

// 18 bytes: whole characters of the first 18 bytes, a blank for half of one
// and for a quote, a control byte or DEL.
inline std::string Model_Title(std::string_view title) {
  std::string t;
  for (std::size_t i = 0; i < title.size() && t.size() < 18; ++i) {
    const auto c = static_cast<unsigned char>(title[i]);
    if (Model_Lead(c) && i + 1 < title.size() && Model_Trail(static_cast<unsigned char>(title[i + 1]))) {
      t += t.size() + 2 <= 18 ? std::string(title.substr(i, 2)) : std::string(1, ' ');
      ++i;
    } else {
      t += Model_Lead(c) || c < 0x20 || c == '"' || c == 0x7F ? ' ' : title[i];
    }
  }
  while (t.size() < 18) t += ' ';
  return t;
}

inline std::string Model_Header(std::string_view title, const Local_Time& w, long long columns,
                                long long rows) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d", w.year, w.month, w.day, w.hour, w.minute);
  return "\"F\",\"1\",\" \",\"" + Model_Title(title) + " " + stamp + "\",\"" + std::to_string(columns) +
         "\",\"" + std::to_string(rows) + "\"\r\n";
}

// What Conv_Csv writes for a file, or empty when it must refuse the file:
// columns from the first record, a row per record, the values taken as one
// stream, the header counting the records.
inline std::string Model_Csv(std::string_view file, std::string_view title, const Local_Time& when) {
  const auto lines = Model_Lines(file);
  if (lines.empty() || lines.size() > static_cast<std::size_t>(kMax_Csv_Count)) return {};
  const auto values = Model_Fields(file);
  std::size_t columns = 0;
  while (columns < values.size() && !values[columns].ends_record) ++columns;
  ++columns;  // the value that ends the first record
  if (columns > static_cast<std::size_t>(kMax_Csv_Count)) return {};
  const std::size_t records = Model_Records(file);
  std::vector<std::size_t> widths(columns, 0);
  std::string body;
  std::size_t k = 0;
  for (std::size_t row = 0; row < records && k < values.size(); ++row) {
    body += "\"A\"";
    for (std::size_t c = 0; c < columns; ++c) body += ",\"l\"";
    body += "\r\n\"D\"";
    for (std::size_t c = 0; c < columns && k < values.size(); ++c, ++k) {
      body += ",\"" + values[k].text + "\"";
      const std::size_t len = std::min(values[k].text.size(), static_cast<std::size_t>(kMax_Csv_Width));
      if (widths[c] < len) widths[c] = len;
    }
    body += "\r\n";
  }
  std::string out = Model_Header(title, when, static_cast<long long>(columns), static_cast<long long>(records));
  out += "\"W\"";
  for (auto w : widths) out += ",\"" + std::to_string(w) + "\"";
  return out + "\r\n" + body;
}

// The pieces of one non-empty line.
inline std::vector<std::string> Model_Pieces(std::string_view line) {
  const std::size_t width = kText_Width;
  std::vector<std::string> pieces;
  std::string cur;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    const bool two =
        Model_Lead(c) && i + 1 < line.size() && Model_Trail(static_cast<unsigned char>(line[i + 1]));
    if (two && cur.size() + 2 > width) {
      pieces.push_back(cur);
      cur.clear();
    }
    cur += c == '\t' ? ' ' : static_cast<char>(c);
    if (two) cur += line[++i];
    if (cur.size() >= width) {
      pieces.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  return pieces;
}

// What the text conversion writes from a working copy.
inline std::string Model_Text(std::string_view copy, std::string_view title, const Local_Time& when) {
  auto lines = Model_Lines(copy);
  if (lines.empty()) lines.push_back("");
  std::vector<std::string> rows;
  for (const auto& line : lines) {
    if (line.empty()) {
      rows.push_back(" ");
      continue;
    }
    for (auto& p : Model_Pieces(line)) rows.push_back(p);
  }
  std::string out = Model_Header(title, when, 1, static_cast<long long>(rows.size())) + "\"W\",\"" +
                    std::to_string(kText_Width) + "\"\r\n";
  for (const auto& r : rows) out += "\"A\",\"l\"\r\n\"D\",\"" + r + "\"\r\n";
  return out;
}

// What Del_Cr writes.
inline std::string Model_Del_Cr(std::string_view file) {
  std::string out;
  for (auto line : Model_Lines(file)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::string last;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (Model_Lead(c) && i + 1 < line.size() && Model_Trail(static_cast<unsigned char>(line[i + 1]))) {
        last = line.substr(i, 2);
        ++i;
      } else {
        last = line.substr(i, 1);
      }
    }
    const bool sentence = last == "\x81\x42" || last == "\x81\x44" || last == "\xA1" || last == ".";
    out += line;
    if (line.size() < static_cast<std::size_t>(kJoin_Limit) || sentence) out += "\r\n";
  }
  return out;
}

}  // namespace korvend::test
