// The spreadsheet libraries as this build links them (cmake/spreadsheet-libs.cmake):
// libzip writes and reads a zip in memory with deflate (zlib), expat parses an
// entry of it as a stream, FreeXL reads a small .xls (tests/fixtures/items.xls).
// On Linux these are Debian's libraries, on Windows the ones that
// scripts/build-libs-windows.sh cross-builds, run under Wine.
//
// Texts from the libraries are UTF-8; the expected texts are u8 literals,
// which stay UTF-8 although the test's other literals are CP932. A character
// that CP932 lacks is written as its UTF-8 bytes (\xc3\xa9 for e acute):
// GCC refuses it even in a u8 literal when the execution set is CP932.
#include <expat.h>
#include <freexl.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string Utf8(std::u8string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip archive of the entries, each deflated, made by libzip's own writer in
// memory; empty when libzip fails (the test then fails on the reason shown).
std::string Make_Zip(const Entries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    ADD_FAILURE() << zip_error_strerror(&error);
    return {};
  }
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    ADD_FAILURE() << zip_error_strerror(&error);
    zip_source_free(buffer);
    return {};
  }
  zip_source_keep(buffer);  // kept past zip_close, to read the result back
  for (const auto& [name, text] : entries) {
    zip_source_t* data = zip_source_buffer(archive, text.data(), text.size(), 0);
    zip_int64_t index = data ? zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 9) != 0) {
      ADD_FAILURE() << name << ": " << zip_strerror(archive);
      if (data && index < 0) zip_source_free(data);
      zip_discard(archive);
      zip_source_free(buffer);
      return {};
    }
  }
  if (zip_close(archive) != 0) {
    ADD_FAILURE() << zip_strerror(archive);
    zip_discard(archive);
    zip_source_free(buffer);
    return {};
  }
  std::string bytes;
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  EXPECT_FALSE(bytes.empty()) << "the written archive could not be read back";
  return bytes;
}

// An archive opened over bytes in memory (not copied: they must outlive it).
struct Zip_In_Memory {
  explicit Zip_In_Memory(const std::string& bytes) {
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) return;
    archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) zip_source_free(source);
  }
  ~Zip_In_Memory() {
    if (archive) zip_discard(archive);
    zip_error_fini(&error);
  }
  Zip_In_Memory(const Zip_In_Memory&) = delete;
  Zip_In_Memory& operator=(const Zip_In_Memory&) = delete;

  // The entry's bytes; false (and the reason in *why) when it is missing or
  // reading it fails (a damaged deflate stream, a wrong CRC).
  bool Read(const std::string& name, std::string* text, std::string* why) const {
    text->clear();
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (!file) {
      *why = zip_strerror(archive);
      return false;
    }
    char piece[256];
    zip_int64_t n;
    while ((n = zip_fread(file, piece, sizeof piece)) > 0) text->append(piece, static_cast<size_t>(n));
    if (n < 0) *why = zip_file_strerror(file);
    zip_fclose(file);
    return n == 0;
  }

  zip_error_t error;
  zip_t* archive = nullptr;
};

// Shared strings as a spreadsheet holds them, long enough that deflate has
// something to do.
std::string Shared_Strings() {
  std::string xml = Utf8(u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst count=\"3\">"
                         u8"<si><t>品名</t></si><si><t>ｶﾀｶﾅ帳</t></si><si><t>Caf\xc3\xa9 &amp; 表</t></si>");
  for (int i = 0; i < 200; ++i) xml += "<!-- filler to compress -->";
  return xml + "</sst>";
}

const char kStrings_Name[] = "xl/sharedStrings.xml";

TEST(ZipTest, Written_Archive_Reads_Back_Deflated) {
  const Entries entries = {{kStrings_Name, Shared_Strings()},
                           {Utf8(u8"シート/表1.xml"), "<table/>"},
                           {"empty.txt", ""}};
  const std::string bytes = Make_Zip(entries);
  Zip_In_Memory zip(bytes);
  ASSERT_NE(zip.archive, nullptr) << zip_error_strerror(&zip.error);
  ASSERT_EQ(zip_get_num_entries(zip.archive, 0), static_cast<zip_int64_t>(entries.size()));
  for (const auto& [name, text] : entries) {
    SCOPED_TRACE(name);
    std::string read, why;
    EXPECT_TRUE(zip.Read(name, &read, &why)) << why;
    EXPECT_EQ(read, text);
  }
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(zip.archive, kStrings_Name, 0, &stat), 0);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  EXPECT_LT(stat.comp_size * 4, stat.size) << "the repeated filler should shrink to a fraction";
}

TEST(ZipTest, Damaged_Archives_Are_Refused) {
  const std::string good = Make_Zip({{kStrings_Name, Shared_Strings()}});
  ASSERT_GT(good.size(), 30u);
  {
    SCOPED_TRACE("not a zip");
    const std::string bytes = "PK but no archive at all, just text that is long enough";
    Zip_In_Memory zip(bytes);
    EXPECT_EQ(zip.archive, nullptr);
    EXPECT_EQ(zip_error_code_zip(&zip.error), ZIP_ER_NOZIP);
  }
  {
    SCOPED_TRACE("a byte of the deflated data changed");
    // The local header (30 bytes, then the name and the extra field) comes
    // first; the deflated data follows it.
    auto u16 = [&](size_t at) {
      return static_cast<size_t>(static_cast<unsigned char>(good[at])) |
             static_cast<size_t>(static_cast<unsigned char>(good[at + 1])) << 8;
    };
    const size_t data = 30 + u16(26) + u16(28);
    std::string bytes = good;
    bytes[data + 20] = static_cast<char>(bytes[data + 20] ^ 0x55);
    Zip_In_Memory zip(bytes);
    ASSERT_NE(zip.archive, nullptr) << zip_error_strerror(&zip.error);
    std::string read, why;
    EXPECT_FALSE(zip.Read(kStrings_Name, &read, &why));
    EXPECT_FALSE(why.empty());
  }
}

// What the parser saw: the texts of the <t> elements and the attributes.
struct Xml_Seen {
  std::vector<std::string> texts;
  std::vector<std::string> attributes;  // name=value
  bool in_text = false;
};

void XMLCALL On_Start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* seen = static_cast<Xml_Seen*>(data);
  for (int i = 0; attributes[i]; i += 2)
    seen->attributes.push_back(std::string(attributes[i]) + "=" + attributes[i + 1]);
  seen->in_text = std::strcmp(name, "t") == 0;
  if (seen->in_text) seen->texts.emplace_back();
}

void XMLCALL On_End(void* data, const XML_Char*) { static_cast<Xml_Seen*>(data)->in_text = false; }

void XMLCALL On_Text(void* data, const XML_Char* text, int size) {
  auto* seen = static_cast<Xml_Seen*>(data);
  if (seen->in_text) seen->texts.back().append(text, static_cast<size_t>(size));
}

// Parses the document in pieces of the given size; the error, XML_ERROR_NONE
// when it is well formed, with its line in *line.
XML_Error Parse(const std::string& xml, size_t piece, Xml_Seen* seen, XML_Size* line = nullptr) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, seen);
  XML_SetElementHandler(parser, On_Start, On_End);
  XML_SetCharacterDataHandler(parser, On_Text);
  XML_Error error = XML_ERROR_NONE;
  for (size_t at = 0;; at += piece) {
    const bool last = at + piece >= xml.size();
    const size_t size = last ? xml.size() - std::min(at, xml.size()) : piece;
    if (XML_Parse(parser, xml.data() + std::min(at, xml.size()), static_cast<int>(size), last) ==
        XML_STATUS_ERROR) {
      error = XML_GetErrorCode(parser);
      if (line) *line = XML_GetCurrentLineNumber(parser);
      break;
    }
    if (last) break;
  }
  XML_ParserFree(parser);
  return error;
}

TEST(ExpatTest, Parses_A_Zip_Entry_In_Pieces) {
  const std::string bytes = Make_Zip({{kStrings_Name, Shared_Strings()}});
  Zip_In_Memory zip(bytes);
  ASSERT_NE(zip.archive, nullptr) << zip_error_strerror(&zip.error);
  std::string xml, why;
  ASSERT_TRUE(zip.Read(kStrings_Name, &xml, &why)) << why;
  // Pieces of 5 bytes cut the three-byte UTF-8 characters in every place.
  for (size_t piece : {size_t{5}, xml.size()}) {
    SCOPED_TRACE(piece);
    Xml_Seen seen;
    ASSERT_EQ(Parse(xml, piece, &seen), XML_ERROR_NONE);
    EXPECT_EQ(seen.texts, (std::vector<std::string>{Utf8(u8"品名"), Utf8(u8"ｶﾀｶﾅ帳"),
                                                    Utf8(u8"Caf\xc3\xa9 & 表")}));
    EXPECT_EQ(seen.attributes, std::vector<std::string>{"count=3"});
  }
}

TEST(ExpatTest, Bad_Documents_Fail_With_Their_Error_And_Line) {
  // An entity that grows a thousandfold at each level: expat's amplification
  // limit (built with DTDs, as Debian builds it) must stop it.
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE d [\n<!ENTITY a \"aaaaaaaaaa\">\n";
  const char* levels = "abcdefgh";
  for (int i = 1; levels[i]; ++i) {
    bomb += std::string("<!ENTITY ") + levels[i] + " \"";
    for (int k = 0; k < 10; ++k) bomb += std::string("&") + levels[i - 1] + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<d>&h;</d>";
  const struct {
    const char* what;
    std::string xml;
    XML_Error error;
    XML_Size line;
  } cases[] = {
      {"end tag of another element", "<a>\n<b>\n</a>", XML_ERROR_TAG_MISMATCH, 3},
      {"undefined entity", "<a>\n&nothing;</a>", XML_ERROR_UNDEFINED_ENTITY, 2},
      {"not UTF-8", "<a>\n\n\xff\xfe</a>", XML_ERROR_INVALID_TOKEN, 3},
      {"cut short", "<a><b>", XML_ERROR_NO_ELEMENTS, 1},
      {"entity expansion bomb", bomb, XML_ERROR_AMPLIFICATION_LIMIT_BREACH, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Xml_Seen seen;
    XML_Size line = 0;
    EXPECT_EQ(Parse(c.xml, 4, &seen, &line), c.error) << XML_ErrorString(Parse(c.xml, 4, &seen));
    EXPECT_EQ(line, c.line);
  }
}

TEST(FreexlTest, Reads_The_Small_Workbook) {
  const std::string path = std::string(KORVEND_FIXTURES_DIR) + "/items.xls";
  const void* book = nullptr;
  ASSERT_EQ(freexl_open(path.c_str(), &book), FREEXL_OK) << path;
  unsigned int info = 0;
  EXPECT_EQ(freexl_get_info(book, FREEXL_BIFF_VERSION, &info), FREEXL_OK);
  EXPECT_EQ(info, static_cast<unsigned>(FREEXL_BIFF_VER_8));
  EXPECT_EQ(freexl_get_info(book, FREEXL_BIFF_SHEET_COUNT, &info), FREEXL_OK);
  EXPECT_EQ(info, 1u);
  const char* name = nullptr;
  ASSERT_EQ(freexl_get_worksheet_name(book, 0, &name), FREEXL_OK);
  EXPECT_EQ(std::string(name), Utf8(u8"品目"));
  ASSERT_EQ(freexl_select_active_worksheet(book, 0), FREEXL_OK);
  unsigned int rows = 0;
  unsigned short columns = 0;
  ASSERT_EQ(freexl_worksheet_dimensions(book, &rows, &columns), FREEXL_OK);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(columns, 2u);

  const struct {
    unsigned row;
    unsigned short column;
    std::u8string_view text;  // empty for a number
    double number;
  } cells[] = {
      {0, 0, u8"品名", 0}, {0, 1, u8"価格", 0}, {1, 0, u8"ｶﾀｶﾅ帳", 0},
      {1, 1, u8"", 1280},  {2, 0, u8"表計算", 0}, {2, 1, u8"", 12.5},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    FreeXL_CellValue cell;
    ASSERT_EQ(freexl_get_cell_value(book, c.row, c.column, &cell), FREEXL_OK);
    if (!c.text.empty()) {
      ASSERT_TRUE(cell.type == FREEXL_CELL_SST_TEXT || cell.type == FREEXL_CELL_TEXT) << cell.type;
      EXPECT_EQ(std::string(cell.value.text_value), Utf8(c.text));
    } else if (cell.type == FREEXL_CELL_INT) {
      EXPECT_EQ(cell.value.int_value, c.number);
    } else {
      ASSERT_EQ(cell.type, FREEXL_CELL_DOUBLE);
      EXPECT_EQ(cell.value.double_value, c.number);
    }
  }
  freexl_close(book);
}

TEST(FreexlTest, Refuses_What_Is_Not_A_Workbook) {
  const std::string path = std::string(KORVEND_FIXTURES_DIR) + "/items.fods";
  const void* book = nullptr;
  EXPECT_NE(freexl_open(path.c_str(), &book), FREEXL_OK);
  freexl_close(book);
}

}  // namespace
