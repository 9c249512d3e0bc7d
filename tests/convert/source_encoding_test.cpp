// The conversions over sources in UTF-8, UTF-16 and EUC-JP: the same table or text
// in every encoding gives the same viewer data as in Shift-JIS, its widths,
// cuts and limits counted in Shift-JIS bytes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <iconv.h>
#endif

#include <string>

#include "conv_fixture.h"
#include "convert/csv_conv.h"
#include "convert/encoding.h"
#include "convert/messages.h"
#include "convert/send_prep.h"
#include "convert/text_conv.h"
#include "model.h"
#include "real_inputs.h"

namespace korvend {
namespace {

using test::Read_Bytes;

// The same text three times: CP932 (this file's narrow literals), UTF-8 and UTF-16.
struct Same_Text {
  std::string cp932;
  std::u8string utf8;
  std::u16string utf16;
};
#define SAME_TEXT(s) Same_Text{s, u8##s, u##s}

std::string Replace_All(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

enum class Form { Cp932, Utf8_Lf, Utf8_Mark_Crlf, Utf16_Le, Utf16_Be, Utf16_Le_Bare, Utf16_Be_Bare, Euc_Jp };
constexpr Form kForms[] = {Form::Cp932,    Form::Utf8_Lf,       Form::Utf8_Mark_Crlf, Form::Utf16_Le,
                           Form::Utf16_Be, Form::Utf16_Le_Bare, Form::Utf16_Be_Bare, Form::Euc_Jp};

// The UTF-8 text in EUC-JP as a Windows-made file holds it (① in NEC's row
// 13), made by the system's converter; false without one.
bool Euc_Jp_Of(const std::string& utf8, std::string& euc) {
#ifdef _WIN32
  (void)utf8;
  (void)euc;
  return false;
#else
  iconv_t cd = iconv_open("EUC-JP-MS", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  euc.assign(utf8.size() * 2, '\0');
  char* ip = const_cast<char*>(utf8.data());
  char* op = euc.data();
  std::size_t il = utf8.size(), ol = euc.size();
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0;
  iconv_close(cd);
  euc.resize(static_cast<std::size_t>(op - euc.data()));
  return ok;
#endif
}

// The text as a source file of that form: LibreOffice's UTF-8 CSV (no mark,
// LF), Excel's "CSV UTF-8" (mark, CR LF), UTF-16 with its mark and without,
// EUC-JP (CR LF; empty when this system cannot make it).
std::string Source_Bytes(const Same_Text& text, Form form) {
  const std::string utf8(reinterpret_cast<const char*>(text.utf8.data()), text.utf8.size());
  std::string bytes;
  switch (form) {
    case Form::Cp932:
      return text.cp932;
    case Form::Utf8_Lf:
      return Replace_All(utf8, "\r\n", "\n");
    case Form::Utf8_Mark_Crlf:
      return "\xEF\xBB\xBF" + utf8;
    case Form::Utf16_Le:
    case Form::Utf16_Be:
    case Form::Utf16_Le_Bare:
    case Form::Utf16_Be_Bare: {
      const bool big = form == Form::Utf16_Be || form == Form::Utf16_Be_Bare;
      const bool mark = form == Form::Utf16_Le || form == Form::Utf16_Be;
      for (char16_t unit : (mark ? u"\uFEFF" : u"") + text.utf16) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        bytes += big ? hi : lo;
        bytes += big ? lo : hi;
      }
      return bytes;
    }
    case Form::Euc_Jp:
      if (!Euc_Jp_Of(utf8, bytes)) bytes.clear();
      return bytes;
  }
  return bytes;
}

const char* Form_Name(Form form) {
  switch (form) {
    case Form::Cp932: return "Shift-JIS";
    case Form::Utf8_Lf: return "UTF-8, LF";
    case Form::Utf8_Mark_Crlf: return "UTF-8 with mark, CR LF";
    case Form::Utf16_Le: return "UTF-16 LE";
    case Form::Utf16_Be: return "UTF-16 BE";
    case Form::Utf16_Le_Bare: return "UTF-16 LE without mark";
    case Form::Utf16_Be_Bare: return "UTF-16 BE without mark";
    case Form::Euc_Jp: return "EUC-JP";
  }
  return "";
}

// A table with a value of 46 CP932 bytes (69 in UTF-8): its width is the
// cap (kMax_Csv_Width) either way, and the others' widths are CP932 bytes
// (りんご 6, ｶﾀｶﾅ 4).
const Same_Text kTable = SAME_TEXT(
    "品名,数量,産地,備考\r\n"
    "りんご,３,青森,\"甘い, 赤い\"\r\n"
    "ｶﾀｶﾅ,10,長野県松本市の農園から直送された新鮮な果物です,①\r\n");

// A text whose cuts and joins fall by CP932 bytes: 30 kanji (60 bytes, 90 in
// UTF-8) join the next line, 20 (40 bytes, 60 in UTF-8) do not, and the
// rows cut at kText_Width bytes never split a character.
const Same_Text kText = SAME_TEXT(
    "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十\r\n"
    "続き。\r\n"
    "一二三四五六七八九十一二三四五六七八九十\r\n"
    "\tタブとｶﾀｶﾅ\r\n"
    "\r\n"
    "a一二三四五六七八九十一二三四五六七八九\r\n");

const Same_Text kViewer = SAME_TEXT(
    "\"F\",\"1\",\" \",\"果物               2024/10/15 09:30\",\"1\",\"1\"\r\n"
    "\"W\",\"6\"\r\n\"A\",\"l\"\r\n\"D\",\"りんご\"\r\n");

class Source_Encoding_Test : public test::Conv_Test {
 public:
  enum class Kind { Csv, Text, Text_Del_Cr, Viewer_Data };

  // The viewer data that `kind` makes of `source`, and what it was read as.
  std::string Convert(Kind kind, const std::string& source, Source_Encoding& read_as) {
    host_ = {};
    ctx_.read_as = &read_as;
    const std::string path = Source(source);
    bool ok = false;
    switch (kind) {
      case Kind::Csv: {
        std::string title = "果物";
        ok = Conv_Csv(ctx_, path, title);
        break;
      }
      case Kind::Text:
      case Kind::Text_Del_Cr:
        ok = Conv_Text_File(ctx_, path, kind == Kind::Text_Del_Cr, [] { return std::string("果物"); }) ==
             Text_Conv_Result::Converted;
        break;
      case Kind::Viewer_Data: {
        bool ready = false;
        ok = static_cast<bool>(Prep_Send_File(paths_, path, ready, host_, ctx_.encoding, &read_as));
        break;
      }
    }
    return ok ? Read_Bytes(paths_.send_path) : "<failed>";
  }
};

TEST_F(Source_Encoding_Test, EveryFormGivesTheShiftJisResult) {
  struct Case {
    Kind kind;
    const Same_Text& text;
  };
  const Case cases[] = {
      {Kind::Csv, kTable}, {Kind::Text, kText}, {Kind::Text_Del_Cr, kText}, {Kind::Viewer_Data, kViewer}};
  for (const Case& c : cases) {
    Source_Encoding read_as;
    const std::string expected = Convert(c.kind, c.text.cp932, read_as);
    ASSERT_NE(expected, "<failed>");
    EXPECT_FALSE(read_as.Converted());
    for (Form form : kForms) {
      // Viewer data is copied as it is: its line ends stay, so it keeps CR LF.
      if (c.kind == Kind::Viewer_Data && form == Form::Utf8_Lf) continue;
      SCOPED_TRACE(std::string(Form_Name(form)) + ", kind " + std::to_string(static_cast<int>(c.kind)));
      const std::string source = Source_Bytes(c.text, form);
#ifdef _WIN32
      // Windows has no converter here that writes EUC-JP as glibc's
      // EUC-JP-MS does; the EUC-JP decoder's own tests run here all the same.
      if (form == Form::Euc_Jp) continue;
#endif
      ASSERT_FALSE(source.empty()) << "no EUC-JP-MS converter in this system's iconv";
      read_as = {};
      EXPECT_EQ(Convert(c.kind, source, read_as), expected);
      EXPECT_EQ(read_as.Converted(), form != Form::Cp932);
      EXPECT_EQ(read_as.replaced.count, 0);
      EXPECT_TRUE(host_.messages.empty()) << host_.messages[0];
    }
  }
  // What the table and the text become, so that "the same" is also right.
  Source_Encoding read_as;
  const std::string csv = Convert(Kind::Csv, Source_Bytes(kTable, Form::Utf8_Lf), read_as);
  const std::string widths = "\r\n\"W\",\"6\",\"4\",\"" + std::to_string(kMax_Csv_Width) + "\",\"10\"\r\n";
  EXPECT_NE(csv.find(widths), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"D\",\"ｶﾀｶﾅ\",\"10\",\"長野県松本市の農園から直送された新鮮な果物です\",\"①\""),
            std::string::npos);
  const std::string text = Convert(Kind::Text_Del_Cr, Source_Bytes(kText, Form::Utf16_Be), read_as);
  EXPECT_EQ(text, test::Model_Text(test::Model_Del_Cr(kText.cp932), "果物", clock_.Local_Now()));
  EXPECT_NE(text.find("\"D\",\" タブとｶﾀｶﾅ\""), std::string::npos);
}

TEST_F(Source_Encoding_Test, AMarkAloneIsAnEmptyFile) {
  for (const std::string& mark : {std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
    Source_Encoding read_as;
    const std::string path = Source(mark);
    EXPECT_EQ(Convert(Kind::Csv, mark, read_as), "<failed>");
    EXPECT_EQ(host_.messages, std::vector<std::string>{Empty_Csv_Message(path)});
    EXPECT_EQ(Convert(Kind::Text, mark, read_as), "<failed>");
    EXPECT_EQ(host_.messages, std::vector<std::string>{Empty_Text_Message(path)});
    EXPECT_EQ(Convert(Kind::Viewer_Data, mark, read_as), "<failed>");
  }
  // A mark is never part of the first value.
  Source_Encoding read_as;
  const std::string csv = Convert(Kind::Csv, "\xEF\xBB\xBF" "a,b\r\n", read_as);
  EXPECT_NE(csv.find("\"D\",\"a\",\"b\""), std::string::npos) << csv;
}

TEST_F(Source_Encoding_Test, ReplacedCharactersAreToldAfterTheConversion) {
  const std::string source = reinterpret_cast<const char*>(u8"名前,記号\r\n晴れ,\u2600\uFE0F\r\n𠮷野家,\U0001F35A\r\n");
  for (Kind kind : {Kind::Csv, Kind::Text}) {
    Source_Encoding read_as;
    const std::string result = Convert(kind, source, read_as);
    ASSERT_NE(result, "<failed>");
    EXPECT_EQ(read_as.replaced.count, 4);
    ASSERT_EQ(host_.messages.size(), 1u);
    // A CSV file's table says where the first one went; a text's pieces do not.
    EXPECT_EQ(
        host_.messages[0],
        std::string("■シフトJISにない文字 4 文字を〓に置き換えました\n最初は 2 行目の文字 U+2600 です") +
            (kind == Kind::Csv ? "\n送る表では 2 行目の 2 列目です" : ""));
  }
  Source_Encoding read_as;
  const std::string csv = Convert(Kind::Csv, source, read_as);
  EXPECT_NE(csv.find("\"W\",\"6\",\"4\"\r\n"), std::string::npos) << csv;  // 〓〓 is 4 bytes
  EXPECT_NE(csv.find("\"D\",\"〓野家\",\"〓\""), std::string::npos) << csv;
}

TEST_F(Source_Encoding_Test, TheChoiceOverridesTheJudgement) {
  Source_Encoding read_as;
  ctx_.encoding = Encoding_Choice::Utf8;
  // CA A4 alone is ﾊ､ in Shift-JIS, which auto keeps; read as UTF-8 it is U+02A4.
  EXPECT_NE(Convert(Kind::Csv, "\xCA\xA4\r\n", read_as).find("\"D\",\"〓\""), std::string::npos);
  EXPECT_EQ(read_as.replaced.first_char, 0x02A4u);
  ctx_.encoding = Encoding_Choice::Shift_Jis;
  const std::string bytes = "\xEF\xBB\xBF" "a\r\n";
  EXPECT_NE(Convert(Kind::Text, bytes, read_as).find("\"D\",\"\xEF\xBB\xBF" "a\""), std::string::npos);
  ctx_.encoding = Encoding_Choice::Auto;
  EXPECT_NE(Convert(Kind::Csv, "\xCA\xA4\r\n", read_as).find("\"D\",\"\xCA\xA4\""), std::string::npos);
}

// The text conversion judges a source while it copies it, through the
// reading that the source's start points to. Whatever that start says, it
// ends read as Judge_Bytes reads all of it: each of the real inputs, as it
// is and repeated past the start that picks the first reading, and sources
// whose start points to another reading than their rest. Each gives the
// viewer data of its CP932 form read byte for byte, and tells the
// replacements of that reading only.
TEST_F(Source_Encoding_Test, TheTextConversionReadsAsAllOfTheSourceSays) {
  const auto past_the_start = [](const std::string& bytes) {
    std::string longer;
    while (longer.size() <= 2 * kReading_Look_Ahead) longer += bytes;
    return longer;
  };
  struct Case {
    std::string name;
    std::string bytes;
    bool start_misleads = false;  // its start alone is judged another way
  };
  std::vector<Case> cases;
  for (const test::Real_Input& input : test::Real_Inputs()) {
    cases.push_back({input.name, input.bytes});
    cases.push_back({std::string(input.name) + ", repeated", past_the_start(input.bytes)});
  }
  const std::string utf8_lines =
      test::Repeat_Lines(test::U8_Bytes(u8"吾輩は猫である。名前はまだ無い。"), 2000, "\r\n");
  const std::string sjis_lines = test::Repeat_Lines("吾輩は猫である。名前はまだ無い。", 1000, "\r\n");
  const std::string ascii_lines = test::Repeat_Lines("2024/03/10 12:00 login ok", 3000, "\r\n");
  // Two broken bytes among 780 wide characters, the first at the start of line 3 021.
  const std::string log_lines = test::Repeat_Lines(test::U8_Bytes(u8"ログイン成功、ユーザー田中"), 20, "\r\n");
  const std::string utf8_broken = log_lines + "\xFF" + log_lines + "\xFF" + log_lines;
  cases.push_back({"UTF-8 start, Shift-JIS rest", utf8_lines + sjis_lines, true});
  cases.push_back({"ASCII start, UTF-8 rest with broken bytes", ascii_lines + utf8_broken, true});
  cases.push_back({"ASCII start, EUC-JP rest", ascii_lines + test::Euc_Of_Sjis(sjis_lines), true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Source_Encoding expected = Judge_Bytes(c.bytes, Encoding_Choice::Auto);
    if (c.start_misleads) {
      Source_Judge start(Encoding_Choice::Auto, static_cast<std::int64_t>(c.bytes.size()));
      start.Feed(std::string_view(c.bytes).substr(0, kReading_Look_Ahead));
      ASSERT_NE(start.Likely().encoding, expected.encoding) << "the case misleads no more";
    }
    ctx_.encoding = Encoding_Choice::Shift_Jis;
    Source_Encoding as_cp932;
    const std::string cp932 = To_Cp932(c.bytes, expected);
    const std::string plain = Convert(Kind::Text, cp932, as_cp932);
    const std::string joined = Convert(Kind::Text_Del_Cr, cp932, as_cp932);
    ctx_.encoding = Encoding_Choice::Auto;
    for (Kind kind : {Kind::Text, Kind::Text_Del_Cr}) {
      Source_Encoding read_as;
      EXPECT_TRUE(Convert(kind, c.bytes, read_as) == (kind == Kind::Text ? plain : joined))
          << "not the viewer data of its CP932 form" << (kind == Kind::Text ? "" : ", with Del_Cr");
      EXPECT_EQ(read_as.encoding, expected.encoding);
      EXPECT_EQ(read_as.nul_bytes, expected.nul_bytes);
      EXPECT_EQ(read_as.replaced.count, expected.replaced.count);
      EXPECT_EQ(read_as.replaced.first_line, expected.replaced.first_line);
      EXPECT_EQ(read_as.replaced.first_char, expected.replaced.first_char);
      const std::string notice = Source_Notice(expected);
      EXPECT_EQ(host_.messages, notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{notice});
      EXPECT_TRUE(host_.bad_percents.empty());
      EXPECT_FALSE(host_.visible);
    }
  }
  // The misleading starts' rest decides: no notice for the Shift-JIS rest,
  // the two broken bytes of the UTF-8 rest from its first line.
  const Source_Encoding utf8_rest = Judge_Bytes(ascii_lines + utf8_broken, Encoding_Choice::Auto);
  EXPECT_EQ(utf8_rest.encoding, Text_Encoding::Utf8);
  EXPECT_EQ(utf8_rest.replaced.count, 2);
  EXPECT_EQ(utf8_rest.replaced.first_line, 3021);
  EXPECT_EQ(Judge_Bytes(utf8_lines + sjis_lines, Encoding_Choice::Auto).encoding, Text_Encoding::Shift_Jis);
}

}  // namespace
}  // namespace korvend
