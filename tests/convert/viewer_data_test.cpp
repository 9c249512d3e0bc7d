#include "convert/viewer_data.h"

#include <gtest/gtest.h>

#include <random>

#include "conv_fixture.h"
#include "convert/chars.h"
#include "convert/viewer_table.h"
#include "model.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

using test::Conv_Test;
using test::Model_Values;

// Every value of `bytes`, read through a buffer of `buffer` bytes; with
// `read`, each value as the model describes it (ends_record from
// Last_Ended_Line, blanked from the growth of Blanked_Line_Ends).
std::vector<std::string> Values(std::string_view bytes, std::size_t buffer,
                                std::vector<test::Model_Value>* read = nullptr) {
  In_File in(buffer);
  in.Open_Memory(bytes);
  Field_Reader reader(in);
  std::vector<std::string> values;
  std::string value;
  while (!reader.At_End()) {
    const std::int64_t blanked = reader.Blanked_Line_Ends();
    EXPECT_TRUE(reader.Read_Field(value));
    EXPECT_EQ(reader.Last_Length(), static_cast<std::int64_t>(value.size()));
    values.push_back(value);
    if (read)
      read->push_back({value, reader.Last_Ended_Line(), static_cast<int>(reader.Blanked_Line_Ends() - blanked)});
  }
  EXPECT_FALSE(reader.Read_Field(value)) << "a read at the end must fail";
  return values;
}


TEST(FitTitle, CutsOrFillsToEighteenBytes) {
  const struct {
    std::string title, fitted;
  } cases[] = {
      {"", std::string(18, ' ')},
      {"MEMO", "MEMO" + std::string(14, ' ')},
      {"abc", "abc" + std::string(15, ' ')},
      {"ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR"},
      {"ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQR"},
      {"あいうえおかきくけ", "あいうえおかきくけ"},      // nine double-byte characters: no space added
      {"あいうえおかきくけこ", "あいうえおかきくけ"},    // ten: the first nine
      {"aあいうえおかきくけ", "aあいうえおかきく "},     // the cut would split a character: a blank
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fit_Title(c.title), c.fitted) << c.title;
    EXPECT_EQ(Fit_Title(c.title).size(), kTitle_Bytes);
  }
}

// The bytes of a fitted title, walked as the Zaurus pairs them: true when
// every lead byte has its trail byte.
bool Whole_Characters(std::string_view title) {
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (!Is_Lead_Byte(static_cast<unsigned char>(title[i]))) continue;
    if (i + 1 == title.size() || !Is_Trail_Byte(static_cast<unsigned char>(title[i + 1]))) return false;
    ++i;
  }
  return true;
}

TEST(FitTitle, NeverLeavesHalfACharacter) {
  const struct {
    const char* name;
    std::string title, fitted;
  } cases[] = {
      {"cut_between_lead_and_trail", "Aあいうえおかきくけ", "Aあいうえおかきく "},
      {"cut_after_odd_one_byte_run", "abcあいうえおかきく", "abcあいうえおかき "},
      {"half_width_kana_are_one_byte", "ｱいうえおかきくけこ", "ｱいうえおかきくけ "},
      {"cut_between_whole_characters", "あいうえおかきくけこ", "あいうえおかきくけ"},
      {"lead_byte_at_the_end_of_the_title", "ab\x82", "ab" + std::string(16, ' ')},
      {"lead_byte_before_a_blank", "\x82 x", "  x" + std::string(15, ' ')},
      {"trail_byte_in_the_ascii_range", "表示", "表示" + std::string(14, ' ')},  // 95 5C, 8E A6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fitted = Fit_Title(c.title);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_EQ(fitted.size(), kTitle_Bytes);
    EXPECT_TRUE(Whole_Characters(fitted));
    EXPECT_EQ(Fit_Title(fitted), fitted) << "fitting twice changes nothing";
  }
  // Every cut of a run of double-byte characters after some one-byte ones.
  for (std::size_t ascii = 0; ascii <= kTitle_Bytes; ++ascii) {
    const std::string fitted = Fit_Title(std::string(ascii, 'a') + "漢字漢字漢字漢字漢字漢字");
    EXPECT_TRUE(Whole_Characters(fitted)) << ascii;
    EXPECT_EQ(fitted.back() == ' ', ascii % 2 == 1 && ascii < kTitle_Bytes) << ascii;
  }
}

// Titles of bytes that mix every kind (ASCII, quote, control, lead, trail,
// half-width kana, DEL) against the model's separate rule.
TEST(FitTitle, AgreesWithTheModelOnMixedBytes) {
  const char kBytes[] = {'a', '"', '\r', '\n', '\0', '\x1A', '\x82', '\xE0', '\xA0', '\x40', '\xB1', '\x7F', ' '};
  std::mt19937 random(18);
  for (int round = 0; round < 3000; ++round) {
    std::string title(random() % 24, ' ');
    for (char& c : title) c = kBytes[random() % sizeof kBytes];
    EXPECT_EQ(Fit_Title(title), test::Model_Title(title)) << testing::PrintToString(title);
  }
}

// A title that holds what would break the F record: the record stays one line
// of six fields, the title 18 bytes, and the blanks stand where those bytes
// were. Read back by the program's own viewer-data reader.
TEST(FitTitle, BytesThatWouldBreakTheRecordBecomeBlanks) {
  const struct {
    const char* name;
    std::string title, read_back;
  } cases[] = {
      {"cr", "AB\rCD", "AB CD"},
      {"lf", "AB\nCD", "AB CD"},
      {"cr_lf", "A\r\nB", "A  B"},
      {"nul", std::string("A\0B", 3), "A B"},
      {"quote", "say \"hi\"", "say  hi "},
      {"quote_comma_quote", "a\",\"b", "a , b"},
      {"end_mark_and_tab", "x\x1A\ty", "x  y"},
      {"del", "x\x7Fy", "x y"},
      {"lead_byte_before_a_quote", "\x82\"", "  "},
      {"comma_alone_is_text", "a,b", "a,b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = F_Record(c.title, {1996, 7, 21, 9, 5}, 2, 3);
    EXPECT_EQ(record.find_first_of(std::string("\r\n\0", 3)), record.size() - 2) << "one line";
    const Viewer_Table t = Read_Viewer_Table(record);
    EXPECT_TRUE(t.has_header);
    EXPECT_EQ(t.title, c.read_back + std::string(kTitle_Bytes - c.read_back.size(), ' '));
    EXPECT_EQ(t.date, "1996/07/21 09:05");
    EXPECT_EQ(t.header_columns, "2");
    EXPECT_EQ(t.header_rows, "3");
    std::vector<std::string> fields;
    ASSERT_TRUE(Split_Record(record.substr(0, record.size() - 2), fields));
    EXPECT_EQ(fields.size(), 6u);
  }
}

TEST(Records, HeaderAndRecordTexts) {
  EXPECT_EQ(Stamp_Text({1996, 7, 21, 9, 5}), "1996/07/21 09:05");
  EXPECT_EQ(Stamp_Text({2026, 12, 31, 23, 59}), "2026/12/31 23:59");
  EXPECT_EQ(Stamp_Text({12345, 0, 99, -1, 60}).size(), 16u) << "out-of-range parts keep the width";

  const std::string f = F_Record(Fit_Title("MEMO"), {1996, 7, 21, 9, 5}, 1, 4);
  EXPECT_EQ(f, "\"F\",\"1\",\" \",\"MEMO               1996/07/21 09:05\",\"1\",\"4\"\r\n");
  // Field 4 starts at byte 13, after three quoted one-character fields with their commas (3 * 4)
  // and its own opening quote. Its 35 bytes are 18 of title, one blank and 16 of time stamp.
  const std::string field4 = f.substr(13, 35);
  EXPECT_EQ(field4, "MEMO               1996/07/21 09:05");
  EXPECT_EQ(f.substr(13 + 35, 1), "\"");

  EXPECT_EQ(W_Record({9, 4, 0}), "\"W\",\"9\",\"4\",\"0\"\r\n");
  EXPECT_EQ(A_Record(3), "\"A\",\"l\",\"l\",\"l\"\r\n");
  // Quotes within a value are written as they are, neither doubled nor escaped, so the reader of
  // these records has to cope with a"b.
  EXPECT_EQ(D_Record({"品名", "a\"b", ""}), "\"D\",\"品名\",\"a\"b\",\"\"\r\n");
}

struct Field_Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> values;
};

// In a\r\r\nb the first CR ends "a" and the CR LF pair ends an empty line, which gives three
// values. A final line end adds no value, but a final comma does.
const Field_Case kField_Cases[] = {
    {"commas", "a,b,c", {"a", "b", "c"}},
    {"crlf_lf_cr_end_values", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    {"final_line_end_adds_nothing", "a,b\r\n", {"a", "b"}},
    {"empty_file", "", {}},
    {"empty_line_is_one_empty_value", "\r\n", {""}},
    {"two_empty_lines", "\n\r", {"", ""}},
    {"cr_then_crlf_is_two_line_ends", "a\r\r\nb", {"a", "", "b"}},
    {"blanks_in_front_skipped", "   a,  b", {"a", "b"}},
    {"blanks_at_end_kept", "ab  ,c", {"ab  ", "c"}},
    {"blank_line_is_one_empty_value", "   \r\nx", {"", "x"}},
    {"quoted_comma", "\"pen, blue\",12", {"pen, blue", "12"}},
    {"quoted_blanks_kept", "  \"  q  \",z", {"  q  ", "z"}},
    {"doubled_quote_is_one", "\"a\"\"b\",\"\"\"\"", {"a\"b", "\""}},
    {"empty_quoted", "\"\",\"\"\r\n", {"", ""}},
    {"text_after_closing_quote_joins", "\"ab\"cd,e", {"abcd", "e"}},
    {"quote_inside_plain_value", "ab\"cd,e\"", {"ab\"cd", "e\""}},
    {"comma_at_end_of_line", "a,b,\r\nc", {"a", "b", "", "c"}},
    {"comma_at_end_of_file", "a,", {"a", ""}},
    {"commas_only", ",,", {"", "", ""}},
    {"line_ends_in_quotes_become_blanks", "\"x\r\ny\nz\r\",w", {"x y z ", "w"}},
    {"unterminated_quote_runs_to_end", "\"open,\r\nrest\r\n", {"open, rest "}},
    {"nul_bytes_carried", std::string("a\0b,\0", 5), {std::string("a\0b", 3), std::string("\0", 1)}},
    {"trail_bytes_5c_7c_carried", "表,ｱ,\x83\x7C", {"表", "ｱ", "\x83\x7C"}},
    {"lead_byte_before_separator", "\x81,\x81\r\n\x81", {"\x81", "\x81", "\x81"}},
};

class FieldReaderTest : public ::testing::TestWithParam<Field_Case> {};

TEST_P(FieldReaderTest, ReadsTheValuesWhateverTheBufferSize) {
  // With a buffer of one byte, CR LF pairs and doubled quotes are split between two fills, so the
  // reader must carry its state across them; 65536 holds each case whole.
  for (std::size_t buffer : {1u, 2u, 3u, 7u, 65536u}) {
    EXPECT_EQ(Values(GetParam().bytes, buffer), GetParam().values) << "buffer " << buffer;
  }
  EXPECT_EQ(Model_Values(GetParam().bytes), GetParam().values) << "the test model disagrees";
}

// The case name becomes part of the test name, so it must be unique and hold only ASCII letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, FieldReaderTest, ::testing::ValuesIn(kField_Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldReader, AgreesWithTheModelOnRandomInput) {
  // Bytes that matter to the rules, and some that do not.
  const std::string alphabet = std::string("a ,\"\r\n\t\x81\x40\xA1\x82", 11) + std::string(1, '\0');
  std::mt19937 random(20260721);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 40, 'a');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    const auto expected = Model_Values(bytes);
    const auto fields = test::Model_Fields(bytes);
    for (std::size_t buffer : {1u, 5u, 4096u}) {
      std::vector<test::Model_Value> read;
      ASSERT_EQ(Values(bytes, buffer, &read), expected) << "input #" << round << " buffer " << buffer;
      ASSERT_TRUE(read == fields) << "input #" << round << " buffer " << buffer
                                  << ": where records end or how many line ends became blanks";
    }
  }
}

// Only line ends inside quotes become blanks and are counted, a CR LF once;
// the value that holds them ends its record only at a line end outside.
TEST(FieldReader, CountsTheLineEndsItTurnsIntoBlanks) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> blanked;       // per value
    std::vector<bool> ends_record;  // per value
  } cases[] = {
      {"none_outside_quotes", "a,b\r\nc\nd\r", {0, 0, 0, 0}, {false, true, true, true}},
      {"crlf_lf_cr_inside_one_each", "\"1\r\n2\n3\r4\",x\n", {3, 0}, {false, true}},
      {"cr_then_crlf_inside_is_two", "\"a\r\r\nb\"\n", {2}, {true}},
      {"address_cell_then_next_record", "\"Tokyo\nChiyoda\"\ny\n", {1, 0}, {true, true}},
      {"unclosed_quote_ends_the_file_and_its_record", "a,\"b\n", {0, 1}, {false, true}},
      {"doubled_quote_is_no_end", "\"q\"\"\n\"\"\"\n", {1}, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t buffer : {1u, 2u, 65536u}) {
      std::vector<test::Model_Value> read;
      Values(c.bytes, buffer, &read);
      ASSERT_EQ(read.size(), c.blanked.size()) << "buffer " << buffer;
      for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].blanked, c.blanked[i]) << "value " << i << ", buffer " << buffer;
        EXPECT_EQ(read[i].ends_record, c.ends_record[i]) << "value " << i << ", buffer " << buffer;
      }
    }
  }
}

TEST(FieldReader, KeepsOnlyWhatItIsAskedToHold) {
  const std::string bytes = std::string(1 << 20, 'x') + ",y";
  In_File in(4096);
  in.Open_Memory(bytes);
  Field_Reader reader(in);
  std::string value;
  // The limit of 2 bounds what is stored, not what is consumed: the length still counts all
  // 1048576 bytes, and the next read starts after the comma.
  ASSERT_TRUE(reader.Read_Field(value, 2));
  EXPECT_EQ(value, "xx");
  EXPECT_EQ(reader.Last_Length(), 1 << 20);
  EXPECT_FALSE(reader.Last_Ended_Line());
  ASSERT_TRUE(reader.Read_Field(value));
  EXPECT_EQ(value, "y");
  // The end of the data counts as the end of a line, though no CR or LF follows "y".
  EXPECT_TRUE(reader.Last_Ended_Line());
}

class ViewerDataTest : public Conv_Test {};

TEST_F(ViewerDataTest, BeginningDecides) {
  const struct {
    const char* name;
    std::string bytes;
    bool viewer;
  } cases[] = {
      {"quoted", "\"F\",\"1\",\" \",\"x\"\r\n\"W\",\"36\"\r\n", true},
      {"bare", "F,1\nW,2\n", true},
      {"values_alone_on_their_lines", "F\nW", true},
      {"cr_lines", "F,1\rW\r", true},
      {"blanks_in_front", "  F,1\r\n  \"W\"", true},
      {"addresses_that_begin_so", "F,Tokyo,Chiyoda\r\nW,Osaka\r\nX,Nagoya\r\n", true},
      {"whatever_follows", std::string("F\r\nW\r\n\0\x01\xFF garbage", 16), true},
      {"starts_with_A", "\"A\",\"l\"\r\n\"W\"\r\n", false},
      {"empty", "", false},
      {"one_line", "F,1\r\n", false},
      {"one_line_no_end", "F", false},
      {"second_line_empty", "F,1\r\n\r\nW\r\n", false},
      {"second_value_on_second_line", "F,1\r\nX,W\r\n", false},
      {"longer_values", "FF,1\r\nW\r\n", false},
      {"value_with_blank", "F ,1\r\nW\r\n", false},
      {"lower_case", "f\r\nw\r\n", false},
      {"unterminated_quote", "\"F,1\r\nW\r\n", false},
  };
  for (const auto& c : cases) {
    const std::string path = Source(c.bytes, std::string(c.name) + ".dat");
    // Counted after the source file has been made, so a difference can only come from
    // Is_Viewer_Data.
    const int fds = test::Open_Descriptors();
    EXPECT_EQ(Is_Viewer_Data(path), c.viewer) << c.name;
    EXPECT_EQ(test::Open_Descriptors(), fds) << c.name << ": the file must be closed";
  }
  EXPECT_FALSE(Is_Viewer_Data((dir_ / "missing.dat").string()));
  EXPECT_FALSE(Is_Viewer_Data(dir_.string())) << "a directory is no viewer data";
}

TEST_F(ViewerDataTest, LongFirstValueIsReadWithoutHoldingIt) {
  // Cut to its first byte, this value would pass for the F that is looked for; only its full
  // length tells them apart.
  std::string bytes = "\"" + std::string(10 << 20, 'F') + "\"\r\nW\r\n";
  EXPECT_FALSE(Is_Viewer_Data(Source(bytes)));
}

}  // namespace
}  // namespace korvend
