// Number format codes drawn as Excel draws them; the rules are in the header.
//
// A code is split into sections, each section into tokens (literals, digit
// placeholders, date parts); the number is then written as a decimal digit
// string of 15 significant digits (Decimal) that is scaled and rounded
// exactly, so no step depends on the double's binary form after the first.
//
// The core's narrow literals are CP932; the texts this module writes are
// UTF-8, so every non-ASCII text below is written as UTF-8 byte escapes, its
// characters named beside it.
#include "convert/cell_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace korvend {
namespace {

// ---- UTF-8 texts ------------------------------------------------------

#define U8_GANNEN "\xE5\x85\x83"                                 // 元
// The whole pattern serves twice: Parse_Section matches it in a code and keeps it as the token's
// text, and Draw_Date compares that text to choose 午前 or 午後 over the Latin letters.
#define U8_AM_PM_JA "\xE5\x8D\x88\xE5\x89\x8D/\xE5\x8D\x88\xE5\xBE\x8C"  // 午前/午後
#define U8_AM_JA "\xE5\x8D\x88\xE5\x89\x8D"                      // 午前
#define U8_PM_JA "\xE5\x8D\x88\xE5\xBE\x8C"                      // 午後
#define U8_GENERAL_JA "G/\xE6\xA8\x99\xE6\xBA\x96"               // G/標準
// A macro, as are its neighbours, so that the compiler can join it to the string literals around
// it in System_Format and Builtin_Format; a constant could not be pasted together that way.
#define U8_NEN "\xE5\xB9\xB4"                                    // 年
#define U8_GATSU "\xE6\x9C\x88"                                  // 月
#define U8_NICHI "\xE6\x97\xA5"                                  // 日
#define U8_JI "\xE6\x99\x82"                                     // 時
#define U8_FUN "\xE5\x88\x86"                                    // 分
#define U8_BYOU "\xE7\xA7\x92"                                   // 秒
#define U8_YEN "\xC2\xA5"                                        // ¥

// Era_Of compares year, month and day as one ordered key. The three texts answer to the length of
// the code's run of g: one g draws initial, two draw first_char, three or more draw name.
struct Era {
  int year, month, day;  // the first day
  const char* initial;
  const char* first_char;
  const char* name;
};
// Newest first.
constexpr Era kEras[] = {
    {2019, 5, 1, "R", "\xE4\xBB\xA4", "\xE4\xBB\xA4\xE5\x92\x8C"},   // 令, 令和
    {1989, 1, 8, "H", "\xE5\xB9\xB3", "\xE5\xB9\xB3\xE6\x88\x90"},   // 平, 平成
    {1926, 12, 25, "S", "\xE6\x98\xAD", "\xE6\x98\xAD\xE5\x92\x8C"},  // 昭, 昭和
    {1912, 7, 30, "T", "\xE5\xA4\xA7", "\xE5\xA4\xA7\xE6\xAD\xA3"},  // 大, 大正
    {1868, 9, 8, "M", "\xE6\x98\x8E", "\xE6\x98\x8E\xE6\xB2\xBB"},   // 明, 明治
};

// 日 月 火 水 木 金 土, Sunday first.
constexpr const char* kWeekdays_Ja[] = {"\xE6\x97\xA5", "\xE6\x9C\x88", "\xE7\x81\xAB", "\xE6\xB0\xB4",
                                        "\xE6\x9C\xA8", "\xE9\x87\x91", "\xE5\x9C\x9F"};
// Indexed by the weekday number with 0 for Sunday, in step with kWeekdays_Ja. The short form is
// cut from the first three bytes, which works because the names are ASCII.
constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
// Indexed by month - 1. `mmm` takes the first three bytes and `mmmmm` the first one, so an entry
// needs at least three ASCII letters.
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// ---- the 15-digit decimal form ---------------------------------------

// value = 0.d1d2d3... x 10^point; digits holds no leading or trailing zero,
// and is empty for zero.
struct Decimal {
  // 12.5 is "125" with point 2, and 0.05 is "5" with point -1. Code that edits the digits has to
  // strip trailing zeros again, since Zero() and the length tests rely on it.
  std::string digits;
  // May be negative, or larger than the number of digits (1200 is "12" with point 4). It means
  // nothing once digits is empty, so test Zero() before using it.
  int point = 0;
  bool Zero() const { return digits.empty(); }
};

// Takes a magnitude: the sign is left to the callers. Two routes lead to the same form, a cheap
// one through an integer count of hundredths and a general one through 15-digit scientific text.
Decimal To_Decimal(double magnitude) {
  Decimal d;
  // Written as a negated test so that a NaN, for which any comparison is false, ends up as zero
  // together with 0 and negative input.
  if (!(magnitude > 0)) return d;
  // A finite value can overflow on its way here (1E+308 as a percentage):
  // the largest double stands for it, so that the text is digits.
  if (!std::isfinite(magnitude)) magnitude = std::numeric_limits<double>::max();
  char buf[64];
  // Whole numbers and those of one or two decimals (amounts), the common
  // cells: when the double is the one nearest to n/100 for an n of at most
  // 15 digits, its 15-digit form is n/100 itself (a decimal of at most 15
  // significant digits comes back from its double unchanged), which costs
  // no decimal conversion of the double.
  if (magnitude < 1e13) {
    // The bound of 1e13 above keeps this product within 15 digits. For 12.5 it is 1250, and 1250 /
    // 100 gives 12.5 back, so the short route applies.
    const double scaled = std::round(magnitude * 100);
    // The lower bound turns away values that round to no hundredths at all, such as 0.001; they
    // take the scientific route instead.
    if (scaled >= 1 && scaled / 100 == magnitude) {
      const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(scaled)).ptr;
      d.digits.assign(buf, end);
      // The integer counts hundredths, so the point stands two places left of its end: 1250 gives
      // 4 - 2 = 2, and 5 (for 0.05) gives 1 - 2 = -1. Stripping the zeros afterwards does not move
      // the point.
      d.point = static_cast<int>(end - buf) - 2;
      while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
      return d;
    }
  }
  // One digit before the point and 14 after it make the 15 significant digits.
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));  // d.ddddddddddddddde+XX
  const std::size_t e = text.find('e');
  d.digits.push_back(text[0]);
  // Starts at 2 to step over the '.' at index 1.
  for (std::size_t i = 2; i < e; ++i) d.digits.push_back(text[i]);
  int exponent = 0;
  // std::from_chars accepts a minus but not a plus, so a '+' is skipped by hand and a '-' is left
  // for it to read.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  // The text is d.ddd x 10^e while Decimal is 0.dddd x 10^point, hence one more.
  d.point = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds to `places` digits after the point, half away from zero.
void Round_To(Decimal& d, int places) {
  if (d.Zero()) return;
  // The count of digits that survive. For 12.345 (point 2) at one place it is 3, leaving "123"; a
  // negative places would round to tens or hundreds in the same way.
  const long keep = static_cast<long>(d.point) + places;
  // The first digit lies at least one position beyond the rounding digit, so the value is under
  // half a unit: 0.004 at one place has keep -1 and becomes zero. A keep of 0 must go on, because
  // 0.05 at one place still rounds up to 0.1.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  if (keep >= static_cast<long>(d.digits.size())) return;
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    // Carries through trailing nines. 0.996 at two places keeps "99" and turns it into "00"; the
    // carry then runs off the front, a '1' is inserted and point goes from 0 to 1, which reads 1
    // once the zeros are stripped.
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// The digits before the point, without leading zeros ("" for none).
std::string Integer_Digits(const Decimal& d) {
  if (d.Zero() || d.point <= 0) return {};
  // A number with fewer digits than its point says gets its zeros back here: "12" with point 4
  // yields "1200".
  std::string out = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), static_cast<std::size_t>(d.point)));
  out.append(static_cast<std::size_t>(d.point) - out.size(), '0');
  return out;
}

// The i-th digit after the point.
char Fraction_Digit(const Decimal& d, int i) {
  // Positions outside the stored digits read as '0' on both sides. For 0.05 (digits "5", point -1)
  // i = 0 looks at -1 and gives '0', and i = 1 looks at 0 and gives '5'.
  const long at = static_cast<long>(d.point) + i;
  if (at < 0 || at >= static_cast<long>(d.digits.size())) return '0';
  return d.digits[static_cast<std::size_t>(at)];
}

// The minus is written in both forms, the plus only when asked: 5 with two digits is "+05" for an
// `E+00` code and "05" for `E-00`. min_digits pads and does not cut, so a longer exponent comes
// out whole.
void Append_Exponent(std::string& out, int exponent, int min_digits, bool plus) {
  if (exponent < 0)
    out += '-';
  else if (plus)
    out += '+';
  std::string digits = std::to_string(std::abs(exponent));
  if (static_cast<int>(digits.size()) < min_digits) digits.insert(0, static_cast<std::size_t>(min_digits) - digits.size(), '0');
  out += digits;
}

// General for a magnitude (no sign).
std::string General_Magnitude(double magnitude) {
  Decimal d = To_Decimal(magnitude);
  if (d.Zero()) return "0";
  // The limit in characters, the point included but the minus sign not.
  constexpr int kWidth = 11;
  if (d.point >= -3 && d.point <= kWidth) {  // 1E-04 .. 99999999999
    Decimal r = d;
    // One character goes to the point and at least one to the integer part. 1234.56789012 has
    // point 4, so 11 - 1 - 4 = 6 places remain and the text is 1234.56789, its trailing zero gone.
    Round_To(r, std::max(0, kWidth - 1 - std::max(r.point, 1)));
    // Rounding can add an integer digit: 99999999999.6 becomes 100000000000, whose point is 12,
    // and it then falls through to the scientific form.
    if (!r.Zero() && r.point <= kWidth) {
      std::string out = Integer_Digits(r);
      if (out.empty()) out = "0";
      // With a negative point this counts the leading zeros too: 0.0001 is "1" with point -3, so 1
      // + 3 = 4 places. It is zero or less for a whole number, which then gets no point.
      const int places = static_cast<int>(r.digits.size()) - r.point;
      if (places > 0) {
        out += '.';
        for (int i = 0; i < places; ++i) out += Fraction_Digit(r, i);
      }
      return out;
    }
  }
  // Scientific: d.ddddd E+xx within the width.
  int exponent = d.point - 1;
  Decimal m = d;
  m.point = 1;
  const int exp_digits = std::abs(exponent) >= 100 ? 3 : 2;
  // The 4 is the leading digit, the point, the E and the sign. A two-digit exponent leaves 11 - 4
  // - 2 = 5 decimals, a three-digit one 4.
  Round_To(m, kWidth - 4 - exp_digits);
  if (m.point > 1) {  // 9.999995 -> 10.0000
    ++exponent;
    m.point = 1;
  }
  std::string out(1, m.digits.empty() ? '0' : m.digits[0]);
  if (m.digits.size() > 1) {
    out += '.';
    out.append(m.digits, 1, std::string::npos);
  }
  out += 'E';
  Append_Exponent(out, exponent, 2, true);
  return out;
}

// The signed form for a cell without a code of its own, and what dates out of range and unmatched
// conditions fall back to.
std::string General(double value) {
  if (std::isnan(value) || std::isinf(value)) return "#NUM!";
  // A whole number of at most 11 digits is its digits (the common case,
  // drawn without the decimal form; -0 is "0").
  if (std::fabs(value) < 1e11 && value == std::trunc(value)) {
    // The test above bounds the value to 11 digits, so sixteen characters hold it with its sign.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(value)).ptr;
    return std::string(digits, end);
  }
  const std::string magnitude = General_Magnitude(std::fabs(value));
  return value < 0 && magnitude != "0" ? "-" + magnitude : magnitude;
}

// ---- tokens -----------------------------------------------------------

enum class Tok {
  Literal,  // text
  Digit,    // ch: '0', '#', '?'
  Point,
  // Whether a comma groups or scales depends on where the placeholders stand, so Number_Layout
  // settles it once the section is complete.
  Comma,
  Percent,
  Exponent,  // ch: 'E' or 'e'; flag: '+' form
  Slash,     // a fraction's bar (or a literal '/', resolved later)
  At,
  General,
  // Is_Date_Token tests `>= Tok::Year`, so this kind and those after it must be the date parts. A
  // new number kind belongs above this line, a new date kind below it.
  Year,
  Month,
  // No letter is read as this directly. Parse_Section reads a run of m as Month and changes it
  // here after looking at the neighbouring date parts.
  Minute,
  Day,
  Weekday_Ja,
  Hour,
  Second,
  Subsecond,  // count: digits
  Am_Pm,      // text: "AM/PM", "A/P" as cased, or 午前/午後
  Era_Name,
  Era_Year,
  Elapsed_Hours,
  Elapsed_Minutes,
  Elapsed_Seconds,
};

// One piece of a section. Which fields matter depends on kind; the others keep their defaults.
struct Token {
  Tok kind = Tok::Literal;
  int count = 1;  // the run's length
  char ch = 0;
  // Has two unrelated uses: on an Exponent it records the '+' form, and on a Literal it marks a
  // request for the system's long date or time, with ch then 'D' or 'T' and no text.
  bool flag = false;
  std::string text;
};

enum class Compare { None, Eq, Ne, Lt, Le, Gt, Ge };

// Holds indexes into Section::tokens, not copies, so the tokens must not be inserted, removed or
// reordered once this is filled.
struct Number_Parts {
  std::vector<std::size_t> integer;   // token indexes of the integer placeholders
  std::vector<std::size_t> fraction;  // after the point
  std::vector<std::size_t> exponent;  // after E
  int percent = 0;
  // How many commas follow the last placeholder; each one divides the drawn number by 1000.
  int scale_commas = 0;
  bool group = false;
  std::size_t point = std::string::npos;  // token index
  std::size_t exp_at = std::string::npos;
};

// The fraction's parts: the bar's token, the numerator's placeholders right
// before it, the denominator's after it (placeholders or the code's digits).
struct Fraction_Parts {
  std::size_t bar = std::string::npos;
  std::vector<std::size_t> numerator;
  std::vector<std::size_t> whole;      // integer placeholders before the numerator
  // Draw_Fraction writes the fraction as one text and goes on with this token.
  std::size_t denominator_end = 0;     // token index after the denominator
  // Its size is the width of the denominator. Digits written in the code are entered as '0', so
  // `/16` gives two zeros here and 16 in fixed.
  std::vector<char> denominator;       // placeholders
  long fixed = 0;                      // the code's own denominator, else 0
};

// Where a number section's parts are, found once when its code is read
// (Number_Format) rather than at every draw.
struct Layout {
  // Chooses the drawing method. When false, the contents of fraction may be half filled and are
  // not to be read.
  bool fraction_form = false;
  Fraction_Parts fraction;
  Number_Parts parts;
  // In step with parts.integer: entry i is the character of the token at parts.integer[i].
  std::vector<char> holders;  // the integer placeholders' characters
};

// One parsed part of a code. It copies its texts, so the code string may go away after parsing.
struct Section {
  std::vector<Token> tokens;
  Compare compare = Compare::None;
  double operand = 0;
  // Set by any date part. The section is then drawn by Draw_Date, where digit placeholders are
  // plain characters and no Layout is needed.
  bool date = false;
  bool has_at = false;
  // Makes the first year of an era appear as 元 instead of 1.
  bool gannen = false;
  // A colour or a condition alone leaves this true, while a `*` fill clears it although it adds no
  // token. It is therefore not the same as tokens.empty().
  bool empty = true;  // no token at all
  // Stays null for date sections, empty sections and the system formats. The layout is shared
  // rather than duplicated when a Section is copied.
  std::shared_ptr<const Layout> layout;  // set by Number_Format for its sections
};

bool Is_Date_Token(Tok k) { return k >= Tok::Year; }

// The length of the UTF-8 character at `at` (1 for a stray byte), within `s`.
std::size_t Char_Length(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A character cut off by the end of the string is shortened to the bytes there are. The result
  // is at least 1, which is what keeps the parsing loops moving forward.
  if (at + n > s.size()) n = s.size() - at;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return i;
  return n;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Starts_With_Ci(std::string_view s, std::size_t at, std::string_view word) {
  // The subtraction is unsigned, so `at` must not be greater than the size.
  if (s.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(s[at + i]) != Lower(word[i])) return false;
  return true;
}

// Splits at ';' outside quotes, brackets and escapes; at most four sections.
std::vector<std::string_view> Split_Sections(std::string_view code) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t end = code.find('"', i + 1);
      // An unclosed quote takes the rest of the code: i lands at the end, the loop stops and the
      // remaining text becomes the last section.
      i = end == std::string_view::npos ? code.size() : end;
    } else if (c == '[') {
      const std::size_t end = code.find(']', i + 1);
      i = end == std::string_view::npos ? code.size() : end;
    } else if (c == '\\' || c == '_' || c == '*') {
      // Skips the whole character after the mark, so `\;` does not split and a multi-byte
      // character is not entered halfway.
      if (i + 1 < code.size()) i += Char_Length(code, i + 1);
    } else if (c == ';') {
      out.push_back(code.substr(start, i - start));
      start = i + 1;
      // Whatever follows a fourth ';' is dropped here.
      if (out.size() == 4) return out;
    }
  }
  // The last section has no ';' behind it. An empty code thus gives one empty section, so the
  // result is not empty and callers may use back().
  out.push_back(code.substr(start));
  return out;
}

void Add_Literal(Section& s, std::string_view text) {
  s.empty = false;
  // Digits stay tokens of their own, for a fraction's denominator ("/16").
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Joins neighbouring texts into one token unless a digit stands on either side of the seam. A
  // marker token is left alone as well, since its flag gives it another meaning.
  if (!s.tokens.empty() && s.tokens.back().kind == Tok::Literal && !s.tokens.back().flag &&
      !s.tokens.back().text.empty() && !text.empty() && !digit(s.tokens.back().text.back()) && !digit(text[0])) {
    s.tokens.back().text += text;
    return;
  }
  Token t;
  t.text = std::string(text);
  s.tokens.push_back(std::move(t));
}

void Add(Section& s, Tok kind, int count = 1, char ch = 0) {
  s.empty = false;
  Token t;
  t.kind = kind;
  t.count = count;
  t.ch = ch;
  s.tokens.push_back(std::move(t));
}

// The contents of a [...] bracket.
void Read_Bracket(Section& s, std::string_view inside) {
  if (inside.empty()) return;
  const char first = Lower(inside[0]);
  if (first == '$') {
    const std::size_t dash = inside.find('-');
    // For `[$¥-411]` this is the text between the '$' and the '-', here ¥. For `[$-411]` the dash
    // is at 1, the length is 0 and nothing is drawn.
    const std::string_view currency = inside.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
    if (!currency.empty()) Add_Literal(s, currency);
    if (dash == std::string_view::npos) return;
    const std::string_view locale = inside.substr(dash + 1);
    for (std::size_t i = 0; i < locale.size(); ++i)
      if (Starts_With_Ci(locale, i, "x-gannen")) s.gannen = true;
    // The system's long date or time: F800 / F400 in the locale id's low word.
    unsigned long id = 0;
    // The whole locale has to read as hexadecimal, which the pointer test below checks; a name
    // such as ja-JP stops early and is ignored.
    const auto res = std::from_chars(locale.data(), locale.data() + locale.size(), id, 16);
    if (res.ec == std::errc() && res.ptr == locale.data() + locale.size()) {
      const unsigned long low = id & 0xFFFF;
      if (low == 0xF800 || low == 0xF400) {
        // What was read before the bracket is thrown away because Draw_Section looks for the
        // marker in the first token. Tokens that follow it in the section are not drawn either.
        s.tokens.clear();
        s.empty = false;
        s.compare = Compare::None;
        // Marked for the caller: replaced by the ja-JP long date or time.
        Token t;
        t.flag = true;
        t.ch = low == 0xF800 ? 'D' : 'T';
        s.tokens.push_back(std::move(t));
      }
    }
    return;
  }
  if (first == '<' || first == '>' || first == '=') {
    std::size_t at = 1;
    // The two-character operators are tried first. Taken as a plain '<', `[<=5]` would leave "=5"
    // for the operand, which is no number and would read as 0.
    if (first == '<' && inside.size() > 1 && inside[1] == '=') {
      s.compare = Compare::Le, at = 2;
    } else if (first == '<' && inside.size() > 1 && inside[1] == '>') {
      s.compare = Compare::Ne, at = 2;
    } else if (first == '>' && inside.size() > 1 && inside[1] == '=') {
      s.compare = Compare::Ge, at = 2;
    } else {
      s.compare = first == '<' ? Compare::Lt : first == '>' ? Compare::Gt : Compare::Eq;
    }
    while (at < inside.size() && inside[at] == ' ') ++at;
    // Remains 0 when the text is not a number, since std::from_chars leaves its target alone on
    // failure.
    double operand = 0;
    const char* begin = inside.data() + at;
    // std::from_chars does not accept a leading plus.
    if (at < inside.size() && inside[at] == '+') ++begin;
    std::from_chars(begin, inside.data() + inside.size(), operand);
    s.operand = operand;
    return;
  }
  // An elapsed-time bracket is a run of one letter in either case. `[hh]` gives Elapsed_Hours with
  // count 2, the least number of digits to draw.
  bool same = true;
  for (const char c : inside) same = same && Lower(c) == first;
  if (same && (first == 'h' || first == 'm' || first == 's')) {
    Add(s, first == 'h' ? Tok::Elapsed_Hours : first == 'm' ? Tok::Elapsed_Minutes : Tok::Elapsed_Seconds,
        static_cast<int>(inside.size()));
    s.date = true;
  }
  // Anything else: a colour, [DBNum1], [NatNum1], ... drawn as without it.
}

// Looks at the last token alone and decides what a '.' means: in `ss.00` it begins fractions of a
// second, while a literal after the seconds makes it an ordinary point.
bool Last_Is_Second(const Section& s) {
  for (auto it = s.tokens.rbegin(); it != s.tokens.rend(); ++it) {
    if (it->kind == Tok::Literal) return false;
    return it->kind == Tok::Second || it->kind == Tok::Elapsed_Seconds;
  }
  return false;
}

// Tells the exponent of `0.00E+00` from the era-year letter e, which has no digit placeholder
// before it.
bool Has_Placeholder(const Section& s) {
  for (const auto& t : s.tokens)
    if (t.kind == Tok::Digit) return true;
  return false;
}

// Reads one section from left to right, then settles the runs of m. The order of the tests
// matters: General, G/標準, AM/PM and A/P begin with letters that the date branch further down would
// otherwise take. Each branch moves i forward by at least one byte.
Section Parse_Section(std::string_view code) {
  Section s;
  std::size_t i = 0;
  while (i < code.size()) {
    const char c = code[i];
    const char lc = Lower(c);
    if (c == '"') {
      std::size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) end = code.size();
      Add_Literal(s, code.substr(i + 1, end - i - 1));
      // May go one past the end for an unclosed quote, which simply ends the loop.
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 < code.size()) {
        const std::size_t n = Char_Length(code, i + 1);
        Add_Literal(s, code.substr(i + 1, n));
        i += 1 + n;
      } else {
        Add_Literal(s, "\\");  // a lone backslash at the end
        ++i;
      }
    } else if (c == '_' || c == '*') {
      // `_x` asks for a gap as wide as x and is drawn as one blank; `*x` asks for a fill and draws
      // nothing. The character x itself is skipped in both cases.
      if (c == '_') Add_Literal(s, " ");
      s.empty = false;
      i += 1 + (i + 1 < code.size() ? Char_Length(code, i + 1) : 0);
    } else if (c == '[') {
      std::size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) end = code.size();
      Read_Bracket(s, code.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '@') {
      Add(s, Tok::At);
      s.has_at = true;
      ++i;
    } else if (Starts_With_Ci(code, i, "General")) {
      Add(s, Tok::General);
      i += 7;
    } else if (code.substr(i).starts_with(U8_GENERAL_JA)) {
      Add(s, Tok::General);
      i += sizeof(U8_GENERAL_JA) - 1;
    } else if (Starts_With_Ci(code, i, "AM/PM")) {
      Add(s, Tok::Am_Pm);
      s.tokens.back().text = "AM/PM";
      s.date = true;
      i += 5;
    } else if (Starts_With_Ci(code, i, "A/P")) {
      Add(s, Tok::Am_Pm);
      // Kept as typed, because Draw_Date takes its letter from this text: `a/p` draws a or p in
      // lower case.
      s.tokens.back().text = std::string(code.substr(i, 3));
      s.date = true;
      i += 3;
    } else if (code.substr(i).starts_with(U8_AM_PM_JA)) {
      Add(s, Tok::Am_Pm);
      s.tokens.back().text = U8_AM_PM_JA;
      s.date = true;
      i += sizeof(U8_AM_PM_JA) - 1;
    } else if (c == '0' || c == '#' || c == '?') {
      // A run is not joined as date letters are. The drawing code handles placeholders one at a
      // time, so that literals may stand between them.
      Add(s, Tok::Digit, 1, c);
      ++i;
    } else if (c == '.') {
      if (Last_Is_Second(s) && i + 1 < code.size() && code[i + 1] == '0') {
        std::size_t n = 0;
        while (i + 1 + n < code.size() && code[i + 1 + n] == '0') ++n;
        // Three digits, milliseconds, are the finest that is drawn. `ss.00000` becomes a Subsecond
        // of 3 and the literal "00".
        Add(s, Tok::Subsecond, static_cast<int>(std::min<std::size_t>(n, 3)));
        if (n > 3) Add_Literal(s, std::string(n - 3, '0'));
        i += 1 + n;
      } else {
        Add(s, Tok::Point);
        ++i;
      }
    } else if (c == ',') {
      Add(s, Tok::Comma);
      ++i;
    } else if (c == '%') {
      Add(s, Tok::Percent);
      ++i;
    } else if (c == '/') {
      Add(s, Tok::Slash);
      ++i;
    } else if (lc == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-') && Has_Placeholder(s)) {
      Add(s, Tok::Exponent, 1, c);
      s.tokens.back().flag = code[i + 1] == '+';
      i += 2;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's' || lc == 'g' || lc == 'e' ||
               lc == 'a') {
      std::size_t n = 1;
      while (i + n < code.size() && Lower(code[i + n]) == lc) ++n;
      // One or two letters a are plain text; the Japanese weekday begins at `aaa`.
      if (lc == 'a' && n < 3) {
        Add_Literal(s, code.substr(i, n));
      } else {
        const Tok kind = lc == 'y'   ? Tok::Year
                         : lc == 'm' ? Tok::Month
                         : lc == 'd' ? Tok::Day
                         : lc == 'h' ? Tok::Hour
                         : lc == 's' ? Tok::Second
                         : lc == 'g' ? Tok::Era_Name
                         : lc == 'e' ? Tok::Era_Year
                                     : Tok::Weekday_Ja;
        // The cap bounds the padding that a long run can cause. The longest run that any drawing
        // rule tells apart is five letters.
        Add(s, kind, static_cast<int>(std::min<std::size_t>(n, 16)));
        s.date = true;
      }
      i += n;
    } else {
      const std::size_t n = Char_Length(code, i);
      Add_Literal(s, code.substr(i, n));
      i += n;
    }
  }
  if (s.date) {
    // Month or minute: a minute right after an hour or right before a second.
    for (std::size_t k = 0; k < s.tokens.size(); ++k) {
      Token& t = s.tokens[k];
      // Three or more letters name a month and stay one wherever they stand.
      if (t.kind != Tok::Month || t.count > 2) continue;
      bool minute = false;
      // Finds the nearest date part to the left, passing over literals and separators. In
      // `yyyy/m/d h:mm` the first m meets Year and stays a month, the second meets Hour and
      // becomes a minute.
      for (std::size_t j = k; j-- > 0;) {
        if (!Is_Date_Token(s.tokens[j].kind)) continue;
        minute = s.tokens[j].kind == Tok::Hour || s.tokens[j].kind == Tok::Elapsed_Hours;
        break;
      }
      // Looks to the right only when the left gave no hour: in `mm:ss` nothing precedes the m, and
      // the Second after it makes it a minute.
      for (std::size_t j = k + 1; !minute && j < s.tokens.size(); ++j) {
        if (!Is_Date_Token(s.tokens[j].kind)) continue;
        minute = s.tokens[j].kind == Tok::Second || s.tokens[j].kind == Tok::Elapsed_Seconds;
        break;
      }
      if (minute) t.kind = Tok::Minute;
    }
  }
  return s;
}

// ---- numbers ------------------------------------------------------------

Number_Parts Number_Layout(const Section& s) {
  Number_Parts p;
  int region = 0;  // 0 integer, 1 fraction, 2 exponent
  std::vector<std::size_t> commas;
  for (std::size_t k = 0; k < s.tokens.size(); ++k) {
    const Token& t = s.tokens[k];
    switch (t.kind) {
      case Tok::Digit:
        (region == 0 ? p.integer : region == 1 ? p.fraction : p.exponent).push_back(k);
        break;
      case Tok::Point:
        // The first point starts the decimals. A later one does not move the region and is drawn
        // as an ordinary '.'.
        if (region == 0) {
          p.point = k;
          region = 1;
        }
        break;
      case Tok::Exponent:
        if (region < 2) {
          p.exp_at = k;
          region = 2;
        }
        break;
      case Tok::Comma:
        // A comma after the E has no meaning and is left out.
        if (region < 2) commas.push_back(k);
        break;
      case Tok::Percent:
        ++p.percent;
        break;
      default:
        break;
    }
  }
  // A ',' between integer placeholders groups; one after the last
  // placeholder (before or after the point) divides by 1000.
  std::size_t last = 0;
  for (const std::size_t k : p.integer) last = std::max(last, k);
  for (const std::size_t k : p.fraction) last = std::max(last, k);
  for (const std::size_t c : commas) {
    // In `#,##0` the placeholders are tokens 0, 2, 3 and 4 and the comma is token 1, so it groups.
    // In `0,,` both commas lie after the last placeholder and the number is shown in millions.
    if (!p.integer.empty() && p.integer.front() < c && p.integer.back() > c)
      p.group = true;
    else if ((!p.integer.empty() || !p.fraction.empty()) && c > last)
      ++p.scale_commas;
  }
  return p;
}

// Moves the point for the code's '%'s and scaling ','s; bounded, so that a
// code of many '%'s cannot make a number of thousands of digits.
void Scale(Decimal& d, const Number_Parts& p) {
  // Each '%' moves the point two places right and each scaling comma three places left: 0.125
  // under `0.0%` goes from point 0 to 2 and reads 12.5. This has to happen before Round_To, which
  // counts places from the moved point.
  const long shift = 2L * std::min(p.percent, 64) - 3L * std::min(p.scale_commas, 64);
  d.point = static_cast<int>(d.point + shift);
}

// Writes `digits` (an integer's, no leading zeros) through the integer
// placeholders `holders` (left to right): right-aligned, the excess in the
// first, thousands grouped when asked. One piece per placeholder, each by
// Next in the placeholders' order, so that literals between them stay in
// place (`000-0000`).
class Integer_Writer {
 public:
  // Keeps references to both arguments, so the caller's string and vector must outlive the writer.
  Integer_Writer(const std::string& digits, const std::vector<char>& holders, bool group)
      : digits_(digits), holders_(holders), group_(group), n_(static_cast<int>(holders.size())),
        len_(static_cast<int>(digits.size())), pos_(std::max(n_, len_) - 1) {}

  // Appends the next placeholder's piece.
  void Next(std::string& out) {
    const int holder = next_++;
    // pos_ counts places from the right, units being 0. With "12345" and four holders, positions 4
    // and 3 both map to holder 0, which writes "12" and, when grouping, the comma; the other three
    // write one digit each, giving 12,345.
    for (; pos_ >= 0 && std::max(0, n_ - 1 - pos_) == holder; --pos_) {
      char c = 0;
      if (pos_ < len_) {
        c = digits_[static_cast<std::size_t>(len_ - 1 - pos_)];
      } else {
        // No digit is left for this place: 0 shows a zero, ? a blank and # nothing.
        const char h = holders_[static_cast<std::size_t>(holder)];
        c = h == '0' ? '0' : h == '?' ? ' ' : 0;
      }
      // Also passes over the comma, so 5 under `#,##0` is "5" with no stray separators in front.
      if (c == 0) continue;
      out += c;
      shown_ = shown_ || c != ' ';
      if (group_ && pos_ > 0 && pos_ % 3 == 0) out += shown_ ? ',' : ' ';
    }
  }

 private:
  const std::string& digits_;
  const std::vector<char>& holders_;
  bool group_;
  // pos_ is initialized from n_ and len_, and members are initialized in the order of declaration,
  // so this order must stay.
  int n_, len_, pos_;
  int next_ = 0;
  bool shown_ = false;
};

// All of the placeholders' pieces at once; `digits` as they are without any.
std::string Fill_Integer(const std::string& digits, const std::vector<char>& holders, bool group) {
  if (holders.empty()) return digits;
  std::string out;
  Integer_Writer writer(digits, holders, group);
  for (std::size_t i = 0; i < holders.size(); ++i) writer.Next(out);
  return out;
}

// Scales and rounds the number once, then walks the tokens and lets each one add its piece. The
// minus sign is not written here but by Draw_Section.
std::string Draw_Plain(const Section& s, double magnitude, const Layout& layout) {
  const Number_Parts& p = layout.parts;
  Decimal d = To_Decimal(magnitude);
  Scale(d, p);
  const int places = static_cast<int>(p.fraction.size());
  Round_To(d, places);
  const std::string int_digits = Integer_Digits(d);
  Integer_Writer integer(int_digits, layout.holders, p.group);

  // The decimals from `cut` on are trailing zeros of # and ? placeholders,
  // dropped or blanked.
  int cut = places;
  while (cut > 0 && Fraction_Digit(d, cut - 1) == '0' && s.tokens[p.fraction[static_cast<std::size_t>(cut - 1)]].ch != '0')
    --cut;

  std::string out;
  bool integer_written = false;
  std::size_t next_decimal = 0;
  bool general_written = false;
  for (std::size_t k = 0; k < s.tokens.size(); ++k) {
    const Token& t = s.tokens[k];
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::Digit:
        if (!p.integer.empty() && k <= p.integer.back() && (p.point == std::string::npos || k < p.point)) {
          integer.Next(out);
          integer_written = true;
        } else if (p.point != std::string::npos && k > p.point) {
          // next_decimal counts placeholders rather than tokens, so a literal among the decimals
          // does not use up a digit.
          if (next_decimal < static_cast<std::size_t>(places)) {
            const int i = static_cast<int>(next_decimal++);
            if (i < cut)
              out += Fraction_Digit(d, i);
            else if (s.tokens[p.fraction[static_cast<std::size_t>(i)]].ch == '?')
              out += ' ';
          }
        }
        break;
      case Tok::Point:
        if (k == p.point) {
          if (!integer_written) out += int_digits;  // `.00` still shows 12.50
          integer_written = true;
          // Written even when no decimals follow: 3 under `0.##` is "3.".
          out += '.';
        } else {
          out += '.';
        }
        break;
      case Tok::Percent:
        out += '%';
        break;
      case Tok::Slash:
        out += '/';
        break;
      case Tok::General:
      case Tok::At:
        // Takes the unscaled magnitude, and only once, however many General or @ tokens the
        // section has.
        if (!general_written) out += General_Magnitude(magnitude);
        general_written = true;
        break;
      default:
        break;
    }
  }
  return out;
}

std::string Draw_Scientific(const Section& s, double magnitude, const Number_Parts& p) {
  std::vector<char> holders;
  for (const std::size_t k : p.integer) holders.push_back(s.tokens[k].ch);
  // A code with no integer placeholder, such as `.0E+0`, is treated as if it had one #.
  if (holders.empty()) holders.push_back('#');
  const int k_int = static_cast<int>(holders.size());
  const int places = static_cast<int>(p.fraction.size());
  // Several placeholders led by a # let the exponent move in steps of their count. `##0.0E+0` has
  // three, so 12345 gives 12.3E+3.
  const bool engineering = holders.front() == '#' && k_int > 1;

  Decimal d = To_Decimal(magnitude);
  int exponent = 0;
  Decimal m;
  if (!d.Zero()) {
    int lead = d.point - 1;  // the leading digit's power of ten
    // The second pass is for rounding that adds a digit. 9.9996 under `0.00E+00` first becomes
    // 10.00, so lead goes from 0 to 1, and the repeat yields 1.00E+01.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // std::floor matters for small numbers, as integer division would round toward zero: for
      // 0.5, lead is -1 and the exponent -3, which gives 500.0E-3 under `##0.0E+0`. Without steps
      // the exponent leaves exactly k_int integer digits.
      exponent = engineering ? static_cast<int>(std::floor(static_cast<double>(lead) / k_int)) * k_int
                             : lead - (k_int - 1);
      m = d;
      m.point = d.point - exponent;
      Round_To(m, places);
      if (m.Zero() || m.point - 1 + exponent == lead) break;
      lead = m.point - 1 + exponent;  // rounding carried into a new digit
    }
  }
  // Made in one piece and written at the first integer placeholder, so a literal between integer
  // placeholders comes after all of the digits.
  const std::string integer = Fill_Integer(Integer_Digits(m), holders, false);
  std::string out;
  std::size_t next_decimal = 0;
  bool exp_written = false;
  bool integer_written = false;
  for (std::size_t k = 0; k < s.tokens.size(); ++k) {
    const Token& t = s.tokens[k];
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::Digit:
        if (k < p.exp_at && (p.point == std::string::npos || k < p.point)) {
          if (!integer_written) out += integer;
          integer_written = true;
        } else if (k < p.exp_at) {
          // Decimals keep their trailing zeros here, whatever the placeholder. Placeholders after
          // the E match neither branch, their number having served as the exponent's minimum
          // width.
          if (next_decimal < p.fraction.size()) out += Fraction_Digit(m, static_cast<int>(next_decimal++));
        }
        break;
      case Tok::Point:
        if (!integer_written) out += integer;
        integer_written = true;
        out += '.';
        break;
      case Tok::Exponent:
        if (!integer_written) out += integer;
        integer_written = true;
        if (!exp_written) {
          out += t.ch;
          Append_Exponent(out, exponent, static_cast<int>(p.exponent.size()), t.flag);
        }
        exp_written = true;
        break;
      case Tok::Percent:
        out += '%';
        break;
      case Tok::Slash:
        out += '/';
        break;
      default:
        break;
    }
  }
  return out;
}

bool Fraction_Layout(const Section& s, Fraction_Parts& f) {
  for (std::size_t k = 1; k < s.tokens.size(); ++k) {
    // A fraction needs a placeholder directly before the bar, so the numerator is not empty when
    // this function returns true. In `# ?/?` the # is the whole part and the ? before the bar the
    // numerator.
    if (s.tokens[k].kind != Tok::Slash || s.tokens[k - 1].kind != Tok::Digit) continue;
    f.bar = k;
    std::size_t j = k;
    while (j > 0 && s.tokens[j - 1].kind == Tok::Digit) f.numerator.insert(f.numerator.begin(), --j);
    for (std::size_t w = 0; w < j; ++w)
      if (s.tokens[w].kind == Tok::Digit) f.whole.push_back(w);
    // The denominator: placeholders, or digits that a literal holds ("/16").
    std::size_t e = k + 1;
    std::string fixed_digits;
    for (; e < s.tokens.size(); ++e) {
      const Token& t = s.tokens[e];
      if (t.kind == Tok::Digit) {
        f.denominator.push_back(t.ch);
        // Any placeholder other than 0 is noted as '?', which keeps the denominator from being
        // taken as fixed below.
        fixed_digits += t.ch == '0' ? '0' : '?';
      } else if (t.kind == Tok::Literal && !t.text.empty() && t.text[0] >= '1' && t.text[0] <= '9') {
        std::size_t n = 0;
        while (n < t.text.size() && t.text[n] >= '0' && t.text[n] <= '9') ++n;
        if (n < t.text.size()) break;  // digits then other text: leave it a literal
        fixed_digits += t.text;
        f.denominator.insert(f.denominator.end(), t.text.size(), '0');
      } else {
        break;
      }
    }
    if (f.denominator.empty()) return false;
    f.denominator_end = e;
    // `/100` is read as a literal 1 and two 0 placeholders, which add up to the fixed denominator
    // 100. Zeros alone, as in `/00`, only give a width and leave the denominator to be searched
    // for. Nine digits fit a 32-bit long.
    if (fixed_digits.find('?') == std::string::npos && fixed_digits.find_first_not_of('0') != std::string::npos &&
        fixed_digits.size() <= 9)
      f.fixed = std::strtol(fixed_digits.c_str(), nullptr, 10);
    return true;
  }
  return false;
}

std::string Draw_Fraction(const Section& s, double magnitude, const Fraction_Parts& f) {
  const bool has_whole = !f.whole.empty();
  // With no whole part the fraction carries the entire value: 2.5 is 5/2 under `?/?` and "2 1/2"
  // under `# ?/?`.
  double whole = has_whole ? std::floor(magnitude) : 0;
  const double part = magnitude - whole;
  std::string num_digits;  // "" for a numerator of 0
  long den = f.fixed > 0 ? f.fixed : 1;
  if (part >= 1e12) {  // an improper fraction of a huge number: no search
    Decimal d = To_Decimal(part * static_cast<double>(den));
    Round_To(d, 0);
    num_digits = Integer_Digits(d);
  } else {
    long num = 0;
    if (f.fixed > 0) {
      // The denominator is kept and only the numerator is rounded: 0.3 under `/16` is 4.8
      // sixteenths, drawn as 5/16.
      num = std::lround(part * static_cast<double>(den));
    } else {
      const std::size_t digits = std::min<std::size_t>(f.denominator.size(), 3);
      // The largest denominator that fits the placeholders. More than three are treated as three,
      // which keeps the search below a thousand steps.
      const long max_den = digits == 1 ? 9 : digits == 2 ? 99 : 999;
      // Larger than any possible error, so the first denominator is accepted.
      double best = 2;
      for (long d = 1; d <= max_den; ++d) {
        const double n = std::round(part * static_cast<double>(d));
        const double err = std::fabs(part - n / static_cast<double>(d));
        // Has to be better by more than rounding noise, so the smallest of equal denominators
        // wins: 0.5 stops at 1/2 and is not replaced by 2/4.
        if (err < best - 1e-15) {
          best = err;
          num = static_cast<long>(n);
          den = d;
        }
      }
    }
    // The fraction rounded up to a full unit: 2.99 under `# ?/?` finds 1/1, which is carried and
    // leaves 3 with a blank fraction.
    if (has_whole && num >= den) {
      whole += 1;
      num = 0;
    }
    if (num > 0) num_digits = std::to_string(num);
  }
  // Behind an integer part a fraction of 0 is blanks; alone it is 0/1.
  const bool blank = has_whole && num_digits.empty();
  if (!has_whole && num_digits.empty()) num_digits = "0";

  Decimal wd = To_Decimal(whole);
  Round_To(wd, 0);
  std::string whole_digits = Integer_Digits(wd);
  // Without this, 0 under `# ?/?` would be blanks only. 0.5 is not affected: its fraction is
  // visible, so the whole part may stay away.
  if (whole_digits.empty() && blank) whole_digits = "0";  // zero itself
  std::vector<char> holders;
  for (const std::size_t k : f.whole) holders.push_back(s.tokens[k].ch);
  const std::string whole_text = Fill_Integer(whole_digits, holders, false);

  std::vector<char> num_holders;
  for (const std::size_t k : f.numerator) num_holders.push_back(s.tokens[k].ch);
  std::string fraction = Fill_Integer(num_digits, num_holders, false) + "/" + std::to_string(den);
  for (std::size_t i = std::to_string(den).size(); i < f.denominator.size(); ++i)
    if (f.denominator[i] != '#') fraction += f.denominator[i] == '0' ? '0' : ' ';
  // Blanks of the same width keep whole numbers aligned with those that show a fraction.
  if (blank) fraction.assign(fraction.size(), ' ');

  std::string out;
  for (std::size_t k = 0; k < s.tokens.size(); ++k) {
    const Token& t = s.tokens[k];
    if (k == f.numerator.front()) {
      out += fraction;
      // Jumps over the numerator, the bar and the denominator; the loop's own ++k then arrives at
      // denominator_end.
      k = f.denominator_end - 1;
      continue;
    }
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::Digit:
        // The whole part is written at its first placeholder, and the others add nothing.
        if (has_whole && k == f.whole.front()) out += whole_text;
        break;
      case Tok::Point:
        out += '.';
        break;
      case Tok::Percent:
        out += '%';
        break;
      default:
        break;
    }
  }
  return out;
}

// Depends on the final token order, so it is to be called after Parse_Section has finished with
// the section.
std::shared_ptr<const Layout> Lay_Out(const Section& s) {
  auto layout = std::make_shared<Layout>();
  layout->fraction_form = Fraction_Layout(s, layout->fraction);
  layout->parts = Number_Layout(s);
  for (const std::size_t k : layout->parts.integer) layout->holders.push_back(s.tokens[k].ch);
  return layout;
}

std::string Draw_Number(const Section& s, double magnitude) {
  // Owns a layout made on the spot for a section that has none, and keeps it alive while the raw
  // pointer is in use.
  std::shared_ptr<const Layout> made;
  const Layout* layout = s.layout.get();
  if (!layout) {
    made = Lay_Out(s);
    layout = made.get();
  }
  // The fraction form is tested first, then the exponent, and the plain form takes what is left.
  if (layout->fraction_form) return Draw_Fraction(s, magnitude, layout->fraction);
  const Number_Parts& p = layout->parts;
  if (p.exp_at != std::string::npos) return Draw_Scientific(s, magnitude, p);
  return Draw_Plain(s, magnitude, *layout);
}

// ---- dates --------------------------------------------------------------

struct Civil {
  int year, month, day;
};

// The date `days` after 1970-01-01 (proleptic Gregorian).
Civil Civil_From_Days(std::int64_t days) {
  // Moves the origin to 1 March of year 0, so that the leap day is the last day of a year. Day 0
  // becomes 719468: era 4, year 369 of it, day 306, month index 10, and so 1 January 1970.
  days += 719468;
  // Division in C++ rounds toward zero; the correction makes it round down for days before the
  // origin. 146097 is the number of days in 400 years.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Five months from March on have 153 days (31 + 30 + 31 + 30 + 31), which gives the month, 0 for
  // March, without a table.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the year that began the March before, so they get one more.
  return {static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0)), m, d};
}

// The serial of 1970-01-01 in the 1900 system. Taking it away turns a serial into the days that
// Civil_From_Days expects.
constexpr std::int64_t kDays_1899_12_30_To_1970 = 25569;
// Serial 0 of the 1904 system, 1904-01-01, is serial 1462 of the 1900 system.
constexpr std::int64_t kDays_1904_After_1900_Epoch = 1462;
// 10000-01-01 in the 1900 system: the first serial without a date.
constexpr double kFirst_Undated_Serial = 2958466;

struct Moment {
  Civil date;
  int weekday;  // 0 Sunday
  std::int64_t day_serial;
  std::int64_t units;  // of the day, in 10^-sub seconds
};

// n (0 or more) in decimal, at least `width` digits.
void Append_Number(std::string& out, std::int64_t n, int width = 1) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  for (int i = static_cast<int>(end - buf); i < width; ++i) out += '0';
  out.append(buf, end);
}

// The table runs from new to old, so the first era that began on or before the date is the right
// one: 2019-04-30 is before 令和 and falls to 平成. The pointer refers to the static table and is not
// null.
const Era* Era_Of(const Civil& c) {
  for (const Era& e : kEras)
    if (std::tie(c.year, c.month, c.day) >= std::tie(e.year, e.month, e.day)) return &e;
  return &kEras[std::size(kEras) - 1];  // 1900/1/0: still 明治
}

std::string Draw_Date(const Section& s, double serial, Date_System system) {
  const double limit =
      system == Date_System::From_1900 ? kFirst_Undated_Serial : kFirst_Undated_Serial - kDays_1904_After_1900_Epoch;
  // The negated test also catches a NaN. A serial that has no date is shown as an ordinary number.
  if (!(serial >= 0) || serial >= limit) return General(serial);

  // The whole section is read before anything is drawn: the finest subsecond sets the rounding,
  // and an AM/PM mark changes the hour even though it usually stands behind it.
  int sub = 0;
  bool twelve = false;
  for (const auto& t : s.tokens) {
    if (t.kind == Tok::Subsecond) sub = std::max(sub, t.count);
    if (t.kind == Tok::Am_Pm) twelve = true;
  }
  std::int64_t per_second = 1;
  for (int i = 0; i < sub; ++i) per_second *= 10;
  const std::int64_t per_day = 86400 * per_second;
  // Rounded once, to the smallest unit shown, and then split, so that a carry reaches every part.
  // 0.999999 under `h:mm:ss` is 86399.9 seconds, becomes 86400 and reads 0:00:00 of the next day,
  // not 23:59:60.
  const auto total = static_cast<std::int64_t>(std::llround(serial * static_cast<double>(per_day)));
  const std::int64_t day = total / per_day;
  const std::int64_t units = total % per_day;

  Civil date{};
  int weekday = 0;
  if (system == Date_System::From_1900) {
    if (day == 0) {
      date = {1900, 1, 0};
    } else if (day == 60) {
      // The 1900 system counts a 29 February 1900 that the calendar does not have, so this date
      // cannot come from Civil_From_Days.
      date = {1900, 2, 29};
    } else {
      // Serials before that extra day are one behind the later count: serial 1 needs the added day
      // to be 1900-01-01, while 61 is 1900-03-01 without it.
      date = Civil_From_Days(day - kDays_1899_12_30_To_1970 + (day < 60 ? 1 : 0));
    }
    weekday = static_cast<int>((day + 6) % 7);  // Excel's serial 1 was a Sunday
  } else {
    // Converts to a 1900-system serial first. All of these days lie after the extra one of 1900,
    // so no correction is needed.
    date = Civil_From_Days(day + kDays_1904_After_1900_Epoch - kDays_1899_12_30_To_1970);
    weekday = static_cast<int>((day + kDays_1904_After_1900_Epoch + 6) % 7);
  }
  const std::int64_t seconds = units / per_second;
  const std::int64_t fraction = units % per_second;
  const int hour = static_cast<int>(seconds / 3600);
  const int minute = static_cast<int>(seconds / 60 % 60);
  const int second = static_cast<int>(seconds % 60);
  const Era* era = Era_Of(date);
  // An era's first calendar year counts as 1, even when it began late in that year: 2019 - 2019 +
  // 1 = 1.
  const int era_year = date.year - era->year + 1;

  std::string out;
  // The first elapsed part shows the whole span and later ones only the rest: 1.5 days is 36 under
  // `[h]`, and an `[mm]` after it shows 00.
  bool elapsed_seen = false;
  for (const auto& t : s.tokens) {
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::Year:
        if (t.count <= 2)
          Append_Number(out, date.year % 100, 2);
        else
          Append_Number(out, date.year);
        break;
      case Tok::Month:
        // The run length is itself the width: `m` gives 3 and `mm` gives 03.
        if (t.count <= 2)
          Append_Number(out, date.month, t.count);
        else if (t.count == 3)
          out += std::string_view(kMonths[date.month - 1], 3);
        else if (t.count == 5)
          out += kMonths[date.month - 1][0];
        else
          out += kMonths[date.month - 1];
        break;
      case Tok::Minute:
        Append_Number(out, minute, t.count == 1 ? 1 : 2);
        break;
      case Tok::Day:
        if (t.count <= 2)
          Append_Number(out, date.day, t.count);
        else if (t.count == 3)
          out += std::string_view(kWeekdays[weekday], 3);
        else
          out += kWeekdays[weekday];
        break;
      case Tok::Weekday_Ja:
        out += kWeekdays_Ja[weekday];
        if (t.count >= 4) out += "\xE6\x9B\x9C\xE6\x97\xA5";  // 曜日
        break;
      case Tok::Hour: {
        int h = hour;
        // Midnight and noon both show as 12, and 13 as 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        Append_Number(out, h, t.count == 1 ? 1 : 2);
        break;
      }
      case Tok::Second:
        Append_Number(out, second, t.count == 1 ? 1 : 2);
        break;
      case Tok::Subsecond: {
        // Padded to the finest width before it is cut to this token's: with two digits, 5
        // hundredths is "05", not "5". A narrower token truncates, since rounding was done above.
        std::string digits = std::to_string(fraction);
        digits.insert(0, static_cast<std::size_t>(sub) - digits.size(), '0');
        out += '.';
        out += digits.substr(0, static_cast<std::size_t>(t.count));
        break;
      }
      case Tok::Am_Pm:
        if (t.text == "AM/PM")
          out += hour < 12 ? "AM" : "PM";
        else if (t.text == U8_AM_PM_JA)
          out += hour < 12 ? U8_AM_JA : U8_PM_JA;
        else
          out += hour < 12 ? t.text[0] : t.text[2];
        break;
      case Tok::Era_Name:
        out += t.count == 1 ? era->initial : t.count == 2 ? era->first_char : era->name;
        break;
      case Tok::Era_Year:
        if (era_year == 1 && s.gannen)
          out += U8_GANNEN;
        else
          Append_Number(out, era_year, t.count == 1 ? 1 : 2);
        break;
      case Tok::Elapsed_Hours:
      case Tok::Elapsed_Minutes:
      case Tok::Elapsed_Seconds: {
        // Taken from total and not from units, so that full days count towards the hours.
        const std::int64_t all_seconds = total / per_second;
        const std::int64_t unit = t.kind == Tok::Elapsed_Hours ? 3600 : t.kind == Tok::Elapsed_Minutes ? 60 : 1;
        std::int64_t n = all_seconds / unit;
        if (elapsed_seen) n %= t.kind == Tok::Elapsed_Hours ? 24 : 60;
        elapsed_seen = true;
        std::string digits = std::to_string(n);
        if (static_cast<int>(digits.size()) < t.count)
          digits.insert(0, static_cast<std::size_t>(std::min(t.count, 16)) - digits.size(), '0');
        out += digits;
        break;
      }
      // In a date section the number tokens have nothing to fill and are drawn as the characters
      // they were read from.
      case Tok::Digit:
        out += t.ch;
        break;
      case Tok::Point:
        out += '.';
        break;
      case Tok::Comma:
        out += ',';
        break;
      case Tok::Percent:
        out += '%';
        break;
      case Tok::Slash:
        out += '/';
        break;
      case Tok::Exponent:
        out += t.ch;
        out += t.flag ? '+' : '-';
        break;
      case Tok::General:
      case Tok::At:
        break;
    }
  }
  return out;
}

// ---- sections ------------------------------------------------------------

const Section& System_Format(char which) {
  // Parsed on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const Section long_date = Parse_Section("yyyy\"" U8_NEN "\"m\"" U8_GATSU "\"d\"" U8_NICHI "\"");
  static const Section long_time = Parse_Section("h:mm:ss");
  return which == 'D' ? long_date : long_time;
}

// Compares the cell's own value, before any percent, scaling or rounding that the section asks
// for.
bool Holds(const Section& s, double v) {
  switch (s.compare) {
    case Compare::None: return true;
    case Compare::Eq: return v == s.operand;
    case Compare::Ne: return v != s.operand;
    case Compare::Lt: return v < s.operand;
    case Compare::Le: return v <= s.operand;
    case Compare::Gt: return v > s.operand;
    case Compare::Ge: return v >= s.operand;
  }
  return true;
}

void Cut(std::string& text) {
  if (text.size() <= kMax_Shown_Bytes) return;
  // text[at] is the first byte to go. While it is a continuation byte the cut moves back, so a
  // character that straddles the limit is removed whole.
  std::size_t at = kMax_Shown_Bytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
}

// Decides whether a minus sign makes sense: -5 under a section of quoted text alone is drawn as
// that text, without a sign.
bool Draws_Digits(const Section& s) {
  for (const auto& t : s.tokens)
    if (t.kind == Tok::Digit || t.kind == Tok::General || t.kind == Tok::At) return true;
  return false;
}

bool Is_Duration(const Section& s) {
  for (const auto& t : s.tokens)
    if (t.kind == Tok::Elapsed_Hours || t.kind == Tok::Elapsed_Minutes || t.kind == Tok::Elapsed_Seconds) return true;
  return false;
}

// `signed_section`: the section writes the number's minus (else the
// magnitude is drawn, the section writing its own sign).
std::string Draw_Section(const Section& s, double value, bool signed_section, Date_System dates) {
  if (!s.tokens.empty() && s.tokens.front().kind == Tok::Literal && s.tokens.front().flag)
    return Draw_Date(System_Format(s.tokens.front().ch), value, dates);
  if (s.date) {
    // A negative time span is drawn from its magnitude, so -0.5 under `[h]:mm` is -12:00. Other
    // negative dates go on to Draw_Date, which shows them as numbers when this section writes the
    // sign.
    if (value < 0 && Is_Duration(s))
      return (signed_section ? "-" : "") + Draw_Date(s, -value, dates);
    return Draw_Date(s, signed_section ? value : std::fabs(value), dates);
  }
  // An empty section hides the number: -5 under `0;;` draws nothing.
  if (s.empty) return {};
  const std::string body = Draw_Number(s, std::fabs(value));
  return signed_section && value < 0 && Draws_Digits(s) ? "-" + body : body;
}

}  // namespace

// What a code becomes: built in the constructor and only read by Draw. It holds at most three
// sections, for numbers alone.
struct Number_Format::Parsed {
  std::vector<Section> sections;
  bool general = false;      // one empty section and no ';': General
  bool conditional = false;  // a section has a condition
};

// An empty code has one empty section and no ';', so the default object draws General.
Number_Format::Number_Format() : Number_Format(std::string_view()) {}

Number_Format::Number_Format(std::string_view code) {
  auto parsed = std::make_shared<Parsed>();
  std::vector<Section>& sections = parsed->sections;
  // The views point into code, but tokens copy their texts, so code need not outlive the
  // constructor.
  for (const std::string_view text : Split_Sections(code)) sections.push_back(Parse_Section(text));
  // A last section holding '@' is for text only.
  if (sections.size() > 1 && sections.back().has_at) sections.pop_back();
  // A fourth section is for text, which Format_Text reads for itself.
  if (sections.size() > 3) sections.resize(3);
  // Done last, when the tokens are final, because a Layout holds indexes into them.
  for (auto& s : sections)
    if (!s.date && !s.empty) s.layout = Lay_Out(s);
  for (const auto& s : sections) parsed->conditional = parsed->conditional || s.compare != Compare::None;
  // A code made of a colour alone, such as `[Red]`, also counts as General. With a ';' an empty
  // section means that nothing is drawn.
  parsed->general = sections.size() == 1 && sections[0].empty && code.find(';') == std::string_view::npos;
  parsed_ = std::move(parsed);
}

std::string Number_Format::Draw(double value, Date_System dates) const {
  if (std::isnan(value) || std::isinf(value)) return "#NUM!";
  const std::vector<Section>& sections = parsed_->sections;
  std::string out;
  if (parsed_->general) {
    out = General(value);
  } else if (parsed_->conditional) {
    // Conditions are tried in order and the first that holds wins; a section without one accepts
    // any value. When none holds, the number is drawn as General.
    const Section* chosen = nullptr;
    for (const auto& s : sections) {
      if (Holds(s, value)) {
        chosen = &s;
        break;
      }
    }
    // The second section, and one for "< 0" or "<= 0", write their own sign.
    const bool own_sign = chosen && ((sections.size() > 1 && chosen == &sections[1]) || ((chosen->compare == Compare::Lt ||
                                                                  chosen->compare == Compare::Le) &&
                                                                 chosen->operand == 0));
    out = chosen ? Draw_Section(*chosen, value, !own_sign, dates) : General(value);
  } else if (value < 0 && sections.size() >= 2) {
    // The second section gets the magnitude and shows the sign in its own way: -5 under `0;(0)` is
    // (5).
    out = Draw_Section(sections[1], value, false, dates);
  } else if (value == 0 && sections.size() >= 3) {
    out = Draw_Section(sections[2], value, false, dates);
  } else {
    // Takes positive numbers and whatever has no section of its own. Negatives get their minus
    // here: -5 under `0` is -5.
    out = Draw_Section(sections[0], value, true, dates);
  }
  Cut(out);
  return out;
}

// Parses the code on each call. For many values under one code, a Number_Format kept by the caller
// parses it once.
std::string Format_Number(double value, std::string_view code, Date_System dates) {
  return Number_Format(code).Draw(value, dates);
}

// Text uses the fourth section, or else the last one if it holds an @; with neither it passes
// through unchanged but for the length limit. Number placeholders and date parts in the chosen
// section draw nothing.
std::string Format_Text(std::string_view text, std::string_view code) {
  const auto parts = Split_Sections(code);
  std::string_view chosen;
  if (parts.size() == 4) {
    chosen = parts[3];
  } else if (parts.back().find('@') != std::string_view::npos) {
    chosen = parts.back();
  } else {
    std::string out(text);
    Cut(out);
    return out;
  }
  const Section s = Parse_Section(chosen);
  std::string out;
  for (const auto& t : s.tokens) {
    if (t.kind == Tok::At) {
      out += text;
    } else if (t.kind == Tok::Literal && !t.flag) {
      out += t.text;
    }
    // Stops as soon as Cut would discard the rest, so a code with many @ signs and a long text
    // does not build a huge string.
    if (out.size() > kMax_Shown_Bytes) break;
  }
  Cut(out);
  return out;
}

// Returns a view of a string literal, so it does not expire. The codes use the same syntax as any
// other and go through the same parser.
std::string_view Builtin_Format(int id) {
  switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"" U8_YEN "\"#,##0;\"" U8_YEN "\"\\-#,##0";
    case 6: return "\"" U8_YEN "\"#,##0;[Red]\"" U8_YEN "\"\\-#,##0";
    case 7: return "\"" U8_YEN "\"#,##0.00;\"" U8_YEN "\"\\-#,##0.00";
    case 8: return "\"" U8_YEN "\"#,##0.00;[Red]\"" U8_YEN "\"\\-#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "yyyy/m/d";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy/m/d h:mm";
    case 27:
    case 36:
    case 50:
    case 57: return "[$-411]ge.m.d";
    case 28:
    case 29:
    case 51:
    case 54:
    case 58: return "[$-411]ggge\"" U8_NEN "\"m\"" U8_GATSU "\"d\"" U8_NICHI "\"";
    case 30: return "m/d/yy";
    case 31: return "yyyy\"" U8_NEN "\"m\"" U8_GATSU "\"d\"" U8_NICHI "\"";
    case 32: return "h\"" U8_JI "\"mm\"" U8_FUN "\"";
    case 33: return "h\"" U8_JI "\"mm\"" U8_FUN "\"ss\"" U8_BYOU "\"";
    case 34:
    case 52:
    case 55: return "yyyy\"" U8_NEN "\"m\"" U8_GATSU "\"";
    case 35:
    case 53:
    case 56: return "m\"" U8_GATSU "\"d\"" U8_NICHI "\"";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    // Each `_ ` gives one blank and the `* ` fill gives nothing, so 1234 is drawn as 1,234 with a
    // blank on either side. The fourth section does the same for text.
    case 41: return "_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ";
    case 42: return "_ \"" U8_YEN "\"* #,##0_ ;_ \"" U8_YEN "\"* \\-#,##0_ ;_ \"" U8_YEN "\"* \"-\"_ ;_ @_ ";
    case 43: return "_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"?\?_ ;_ @_ ";
    case 44: return "_ \"" U8_YEN "\"* #,##0.00_ ;_ \"" U8_YEN "\"* \\-#,##0.00_ ;_ \"" U8_YEN "\"* \"-\"?\?_ ;_ @_ ";
    // The m run becomes a minute because a second follows it.
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    // Also draws numbers: a lone section with an @ is kept by Number_Format, and Draw_Plain writes
    // the number there as General does.
    case 49: return "@";
    // An empty code, which Number_Format draws as General.
    default: return {};
  }
}

std::string Boolean_Text(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace korvend
