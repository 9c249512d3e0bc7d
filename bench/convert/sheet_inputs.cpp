/*
 * Builds a ten-column table whose cells are computed from row and column alone, writes it as CSV,
 * flat OpenDocument or xlsx, and runs and measures LibreOffice conversions. The three writers draw
 * their cells from Header_Or_Cell, so they agree without a stored table. A cell carries its kind
 * and raw value: CSV takes the formatted text of Shown, fods both the raw value and that text,
 * xlsx the raw number with a style index. Each writer builds its output in memory before touching
 * the path. Office::Convert is independent of the writers and works on a file that already exists.
 */
#include "sheet_inputs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace korvend::bench {
namespace {

// The order matches the case numbers in Table_Cell. A header missing here would leave a null
// pointer, from which Header_Or_Cell would build a string.
constexpr const char* kHeader[kSheet_Columns] = {"番号", "氏名", "住所",   "数量", "単価",
                                                 "金額", "日付", "コード", "在庫", "備考"};
// 15 surnames and 13 given names share no factor, so the pairs in Table_Cell repeat only after 195
// rows. Adding or removing an entry changes the contents of the generated table.
constexpr const char* kSurnames[] = {"佐藤", "鈴木", "高橋", "田中", "伊藤",   "渡辺", "山本", "中村",
                                     "小林", "加藤", "吉田", "山田", "佐々木", "山口", "松本"};
constexpr const char* kGiven[] = {"花子", "太郎", "一郎",   "美咲", "健太",   "陽菜", "翔太",
                                  "結衣", "大輔", "さくら", "蓮",   "ひまり", "悠真"};
constexpr const char* kPlaces[] = {"東京都千代田区丸の内",       "大阪府大阪市北区梅田",
                                   "愛知県名古屋市中村区名駅",   "福岡県福岡市博多区博多駅前",
                                   "北海道札幌市中央区北五条西", "神奈川県横浜市西区みなとみらい",
                                   "京都府京都市下京区烏丸通"};
constexpr const char* kRemarks[] = {
    "至急発送のこと", "在庫僅少",           "ポイント利用あり", "ギフト包装（のし付き）",
    "代金引換",       "再配達希望：午前中", "領収書同封"};
// Takes the length from the array's type, so the moduli in Table_Cell follow when a list grows.
template <typename T, std::size_t N>
constexpr std::size_t Count(T (&)[N]) {
  return N;
}

enum class Kind { Empty, Text, Integer, Cents, Date };

// The kind decides which of the other two fields counts. A default-made Cell is an empty one,
// which is what `return {}` in Table_Cell relies on.
struct Cell {
  Kind kind = Kind::Empty;
  std::string text;         // Text
  std::int64_t number = 0;  // Integer: the value; Cents: hundredths; Date: days since 1970-01-01
};

// Days since 1970-01-01 of a civil date and back (the proleptic Gregorian
// calendar).
struct Civil {
  int year, month, day;
};
// Counts in years that begin on 1 March, so that a leap day comes last and needs no special case.
// Example: 10957 becomes 730425, era 4, day 146037 of the era, year 399 of the era, day 306 of
// that year, which is 2000-01-01.
Civil Civil_From_Days(std::int64_t z) {
  // Moves day 0 from 1970-01-01 to 0000-03-01, the start of a 400-year era of 146097 days.
  z += 719468;
  // Integer division cuts toward zero; the adjustment makes it round down for negative days, so
  // that the day of the era stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters on day 146096 alone:
  // without it the result would be 400 instead of 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // From March on, each run of five months has 153 days, so this linear formula finds the month,
  // with 0 for March and 11 for February.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added 1.
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}
constexpr std::int64_t kDays_2000 = 10957;       // 2000-01-01 since 1970-01-01
// Holds for dates from 1900-03-01 on, because the 1900 system counts a 29 February 1900 that did
// not exist. The table's dates start in 2000.
constexpr std::int64_t kSerial_Of_1970 = 25569;  // 1970-01-01 as a spreadsheet serial (1900 system)

// Row `r` (1 and on; 0 is the header) of the table, column `c`.
Cell Table_Cell(int r, int c) {
  // Unsigned and 64 bits wide, so that the products below have room and the remainders can serve
  // as array indexes.
  const auto u = static_cast<std::uint64_t>(r);
  switch (c) {
    case 0:
      return {Kind::Integer, {}, r};
    case 1:
      // The separator is the full-width space U+3000, not an ASCII one.
      return {Kind::Text, std::string(kSurnames[u % Count(kSurnames)]) + "　" + kGiven[u * 7 % Count(kGiven)],
              0};
    case 2:
      return {Kind::Text,
              std::string(kPlaces[u % Count(kPlaces)]) + std::to_string(u % 9 + 1) + "丁目" +
                  std::to_string(u % 31 + 1) + "-" + std::to_string(u % 17 + 1),
              0};
    case 3:
      // Between 1 and 999; row 1 gives 14.
      return {Kind::Integer, {}, static_cast<std::int64_t>(u * 13 % 999 + 1)};
    case 4:
      // Hundredths from 0 to 999999, so 0.00 to 9,999.99; row 1 gives 79.19.
      return {Kind::Cents, {}, static_cast<std::int64_t>(u * 7919 % 1000000)};
    case 5: {
      // Repeats the formulas of columns 3 and 4, which must change together with this one. Row 1:
      // 14 * 7919 / 10 = 11086, shown as 110.86. The cast to a signed type comes before the
      // negation below.
      const auto cents = static_cast<std::int64_t>((u * 13 % 999 + 1) * (u * 7919 % 1000000) / 10);
      // Each 23rd row is negative, which exercises the minus sign together with grouping: row 23
      // is shown as -54,641.10.
      return {Kind::Cents, {}, r % 23 == 0 ? -cents : cents};
    }
    case 6:
      // Offsets of 0 to 10999 days, so 2000-01-01 to 2030-02-11; row 1 is 2000-02-07.
      return {Kind::Date, {}, kDays_2000 + static_cast<std::int64_t>(u * 37 % 11000)};
    case 7:
      // The number keeps six digits, from 100000 to 999999. The suffix is half-width katakana,
      // three bytes a character in UTF-8.
      return {Kind::Text, "K" + std::to_string(100000 + u * 31 % 900000) + "-ｶﾅ", 0};
    case 8:
      // An empty cell is not a zero: row 17 has none here, while row 5000 holds the value 0.
      if (r % 17 == 0) return {};
      return {Kind::Integer, {}, static_cast<std::int64_t>(u * 101 % 5000)};
    default:
      if (r % 13 == 0) return {};
      return {Kind::Text, kRemarks[u % Count(kRemarks)], 0};
  }
}

Cell Header_Or_Cell(int r, int c) { return r == 0 ? Cell{Kind::Text, kHeader[c], 0} : Table_Cell(r, c); }

// #,##0.00 of hundredths.
std::string Amount_Text(std::int64_t cents) {
  const bool negative = cents < 0;
  // Splitting the magnitude keeps the sign of small amounts: -5 becomes -0.05, where -5 / 100
  // alone would give a plain 0.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-cents) : static_cast<std::uint64_t>(cents);
  const std::string digits = std::to_string(magnitude / 100);
  std::string out = negative ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 54641 gets it before
    // the 6. The test on i stops 100 from becoming ",100".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  out += '.';
  out += static_cast<char>('0' + fraction / 10);
  out += static_cast<char>('0' + fraction % 10);
  return out;
}

// The shortest decimal form of the double of hundredths, as a spreadsheet
// saves it.
std::string Number_Text(std::int64_t cents) {
  char buffer[32];
  // The division gives the double nearest to the decimal value, so 7919 comes out as 79.19 and
  // 5000 as 50. A round value may take exponent form, as 100000 does with 1e+05, which XML doubles
  // allow. to_chars writes no terminator, hence the string made from the range.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(cents) / 100).ptr;
  return std::string(buffer, end);
}

// Month and day are not padded (2000/2/7), unlike in Iso_Date. The CSV contains this text alone;
// in the fods it stands beside the typed value.
std::string Shown(const Cell& cell) {
  switch (cell.kind) {
    case Kind::Empty:
      return {};
    case Kind::Text:
      return cell.text;
    case Kind::Integer:
      return std::to_string(cell.number);
    case Kind::Cents:
      return Amount_Text(cell.number);
    case Kind::Date: {
      const Civil d = Civil_From_Days(cell.number);
      return std::to_string(d.year) + "/" + std::to_string(d.month) + "/" + std::to_string(d.day);
    }
  }
  return {};
}

std::string Iso_Date(std::int64_t days) {
  const Civil d = Civil_From_Days(days);
  char buffer[16];
  // The padding is required by office:date-value. Ten characters and the terminator fit the buffer
  // for four-digit years.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buffer;
}

// The text escaped for XML content and attribute values.
void Append_Xml(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

bool Write_File(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed open or write leaves the stream in a failed state, so this one test covers them all.
  // Flushing first brings out errors that would otherwise wait in the buffer.
  return static_cast<bool>(out.flush());
}

}  // namespace

bool Write_Table_Csv(const std::string& path, int rows) {
  std::string out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kSheet_Columns; ++c) {
      if (c) out += ',';
      const std::string value = Shown(Header_Or_Cell(r, c));
      // Looks for commas and quotes alone, as the table's texts hold no line breaks. In practice
      // it is the grouped amounts that get quoted, such as "-54,641.10".
      if (value.find_first_of(",\"") == std::string::npos) {
        out += value;
      } else {
        out += '"';
        for (const char ch : value) {
          // A quote inside a quoted field is written twice.
          if (ch == '"') out += '"';
          out += ch;
        }
        out += '"';
      }
    }
    out += "\r\n";
  }
  return Write_File(path, out);
}

bool Write_Table_Fods(const std::string& path, int rows) {
  // The cells below refer to ce_amount and ce_date by name, and those to N_amount and N_date, so a
  // renamed style must change in each place.
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
      " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
      " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
      "<office:automatic-styles>\n"
      "<number:number-style style:name=\"N_amount\"><number:number number:decimal-places=\"2\""
      " number:min-decimal-places=\"2\" number:min-integer-digits=\"1\" "
      "number:grouping=\"true\"/></number:number-style>\n"
      "<number:date-style style:name=\"N_date\"><number:year "
      "number:style=\"long\"/><number:text>/</number:text>"
      "<number:month/><number:text>/</number:text><number:day/></number:date-style>\n"
      "<style:style style:name=\"ce_amount\" style:family=\"table-cell\" "
      "style:data-style-name=\"N_amount\"/>\n"
      "<style:style style:name=\"ce_date\" style:family=\"table-cell\" style:data-style-name=\"N_date\"/>\n"
      "</office:automatic-styles>\n"
      "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">\n";
  for (int r = 0; r < rows; ++r) {
    out += "<table:table-row>";
    for (int c = 0; c < kSheet_Columns; ++c) {
      const Cell cell = Header_Or_Cell(r, c);
      switch (cell.kind) {
        case Kind::Empty:
          out += "<table:table-cell/>";
          // Goes on to the next column, past the shared ending below, since this element is
          // already closed. It must still be written: a fods cell has no address and its place in
          // the row gives its column.
          continue;
        case Kind::Text:
          out += "<table:table-cell office:value-type=\"string\">";
          break;
        case Kind::Integer:
          // The attribute holds the value itself; the text:p added below is its displayed form.
          out += "<table:table-cell office:value-type=\"float\" office:value=\"" +
                 std::to_string(cell.number) + "\">";
          break;
        case Kind::Cents:
          out +=
              "<table:table-cell table:style-name=\"ce_amount\" office:value-type=\"float\" office:value=\"" +
              Number_Text(cell.number) + "\">";
          break;
        case Kind::Date:
          out +=
              "<table:table-cell table:style-name=\"ce_date\" office:value-type=\"date\" "
              "office:date-value=\"" +
              Iso_Date(cell.number) + "\">";
          break;
      }
      out += "<text:p>";
      Append_Xml(out, Shown(cell));
      out += "</text:p></table:table-cell>";
    }
    out += "</table:table-row>\n";
  }
  out += "</table:table></office:spreadsheet></office:body></office:document>\n";
  return Write_File(path, out);
}

bool Write_Table_Xlsx(const std::string& path, int rows) {
  // The parts, kept alive until the zip is closed (libzip reads them then).
  std::vector<std::pair<std::string, std::string>> parts;
  // The part names here must match the names under which the parts are added below.
  parts.emplace_back(
      "[Content_Types].xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "</Types>");
  parts.emplace_back("_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>");
  parts.emplace_back(
      "xl/workbook.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<workbookPr/><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  // rId1 is the id that the sheet element of workbook.xml refers to.
  parts.emplace_back("xl/_rels/workbook.xml.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                     "Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId2\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                     "<Relationship Id=\"rId3\" "
                     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                     "Target=\"styles.xml\"/>"
                     "</Relationships>");
  // Style 1: the amounts (a numFmt of the workbook's own); style 2: the
  // dates (built-in 14, yyyy/m/d in Japanese Excel).
  parts.emplace_back(
      "xl/styles.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"1\"><numFmt numFmtId=\"176\" formatCode=\"#,##0.00\"/></numFmts>"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"游ゴシック\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"1\"><border/></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
      "<xf numFmtId=\"176\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
      "</cellXfs></styleSheet>");
  // Text to its position in sharedStrings.xml.
  std::unordered_map<std::string, std::size_t> string_index;
  std::string strings, sheet =
                           "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<sheetData>";
  std::size_t string_uses = 0;
  for (int r = 0; r < rows; ++r) {
    const std::string number = std::to_string(r + 1);
    // The row number in the file counts from 1, while r counts from 0. The spans value states
    // kSheet_Columns as a literal.
    sheet += "<row r=\"" + number + "\" spans=\"1:10\">";
    for (int c = 0; c < kSheet_Columns; ++c) {
      const Cell cell = Header_Or_Cell(r, c);
      // Can be left out here, because each cell carries its own reference.
      if (cell.kind == Kind::Empty) continue;
      // One letter is enough for up to 26 columns: column 4 of the header row is E1.
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + number;
      switch (cell.kind) {
        case Kind::Text: {
          // A new text gets the current size as its index, and its item is appended to `strings`
          // at once, so index and position agree. For a known text emplace changes nothing and
          // `at` points to the earlier entry.
          const auto [at, added] = string_index.emplace(cell.text, string_index.size());
          if (added) {
            strings += "<si><t>";
            Append_Xml(strings, cell.text);
            strings += "</t></si>";
          }
          // Counts each use, repeats included, for the sst's count; uniqueCount comes from the
          // map's size.
          ++string_uses;
          sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(at->second) + "</v></c>";
          break;
        }
        case Kind::Integer:
          sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(cell.number) + "</v></c>";
          break;
        case Kind::Cents:
          sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + Number_Text(cell.number) + "</v></c>";
          break;
        // Row 1: 10994 + 25569 = serial 36563. Style 2 makes it appear as a date.
        case Kind::Date:
          sheet +=
              "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(cell.number + kSerial_Of_1970) + "</v></c>";
          break;
        case Kind::Empty:
          break;
      }
    }
    sheet += "</row>";
  }
  sheet +=
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/></worksheet>";
  parts.emplace_back("xl/worksheets/sheet1.xml", std::move(sheet));
  // Has to follow the row loop, which completes the strings and both counts.
  parts.emplace_back("xl/sharedStrings.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                         std::to_string(string_uses) + "\" uniqueCount=\"" +
                         std::to_string(string_index.size()) + "\">" + strings + "</sst>");

  int code = 0;
  // Truncating ignores what an existing archive holds, so no old entries remain beside the new
  // parts.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  for (const auto& [name, bytes] : parts) {
    // The final 0 tells libzip not to free the bytes, which still belong to `parts`.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it is still ours
      // to free.
      if (source) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  // The file is written here, so errors such as a full disk show up in this result.
  return zip_close(archive) == 0;
}

// `command -v` looks the program up without starting it; the shell returns 0 only when it is
// found.
bool Office::Installed() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Blocks until soffice exits. If the start or the wait fails, the returned run keeps its defaults:
// not ok, with zero time and memory.
Office_Run Office::Convert(const std::string& input, const std::string& format,
                           const std::string& out_dir) const {
  const std::string profile = "-env:UserInstallation=file://" + std::filesystem::absolute(profile_).string();
  std::vector<std::string> args = {"soffice", "--headless", "--norestore", profile, "--convert-to",
                                   format,    "--outdir",   out_dir,       input};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change or go away before the
  // spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Office_Run run;
  // Taken before the spawn, so the measured time includes the start of soffice.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "soffice", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  // Unlike waitpid, wait4 also reports the resource usage of this one child.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // In KiB on Linux, and the peak of the largest single process, not a sum over them.
  run.peak_kib = usage.ru_maxrss;  // the child and the descendants it waited for
  // `format` serves as the file extension too, so it has to be a plain one: t.fods with xlsx is
  // expected as t.xlsx in `out_dir`.
  const std::filesystem::path made =
      std::filesystem::path(out_dir) / (std::filesystem::path(input).stem().string() + "." + format);
  // A zero exit status alone does not prove that a file was written, hence the look at the output.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(made);
  return run;
}

void Office::Remove_Profile() const {
  std::error_code ec;
  // The error_code overload does not throw on file system errors, and a directory that is not
  // there counts as removed. Call it once no Convert with this profile is running.
  std::filesystem::remove_all(profile_, ec);
}

}  // namespace korvend::bench
