// The values of spreadsheet cells as the spreadsheet shows them.
//
// A workbook stores a number cell as a double and a number format code
// beside it (.xlsx numFmt formatCode, .xls FORMAT records, or a built-in
// format id); what the user sees is the number drawn through that code.
// This module draws it, so that the viewer data holds "2024/4/1" or
// "1,234円" rather than 45383 or 1234. It is plain computation: no locale,
// no clock, no library beyond the C++ one (std::to_chars, which does not
// follow the C locale), UTF-8 in and UTF-8 out. Korvend's users are
// Japanese: where Excel's output depends on the system's locale, the
// module shows what Excel on a Japanese Windows (ja-JP) shows.
//
// How a code is read (Excel's syntax):
//  - Sections. Up to four, split at ';' outside quotes and brackets: one
//    section serves every number (a negative one gets a leading '-'); two:
//    zero and positive, negative (drawn without its sign: the section
//    writes its own, as in `0.00;(0.00)`); three: positive, negative, zero;
//    the fourth is for text (Format_Text). A last section holding '@' is
//    always the text section, so `0;@` draws negatives with the first one.
//    Sections past the fourth are ignored. An empty section draws nothing
//    (`0;;` hides negatives and zero).
//  - Conditions `[>100]`, `[<=-1]` (=, <>, <, <=, >, >=): the first section
//    whose condition holds draws the number; a section without one after a
//    conditional section takes every number left. A number that none takes
//    is drawn as General. In a format with conditions the second section and
//    a section for [<0] or [<=0] draw the magnitude (they write their own
//    sign, as a negative section does); the others write the minus
//    (`[<=-1]0;0` draws -5 as -5, `[<0]"neg "0` as "neg 5"), as LibreOffice
//    does.
//  - The minus that a section writes goes before everything it draws
//    (`"¥"#,##0` draws -1234 as -¥1,234), and only into a section that draws
//    digits: `"neg"` alone draws -5 as "neg".
//  - Colours ([Red], [Color10]), [DBNum1]..[DBNum4] and [NatNum..] are
//    ignored (digits stay ASCII digits). `[$X-411]` writes its currency text
//    X (`[$¥-411]`, `[$€-x-euro2]`, `[$USD-409]`), `[$-411]` and other bare
//    locale tags write nothing; a tag holding "x-gannen" makes the first year
//    of an era 元 (below). The system's long date `[$-F800]` and long time
//    `[$-F400]` replace their section by the ja-JP ones, yyyy"年"m"月"d"日"
//    and h:mm:ss.
//  - Literals: "quoted text", \x (one character; a lone \ at the end is
//    itself), and every character
//    that is not a placeholder (- + / ( ) : space, kana and kanji, ...).
//    `_x` (a blank as wide as x) is one blank; `*x` (fill the column with x)
//    is dropped, since there is no column width here.
//  - General (also Japanese Excel's name G/標準) inside a section draws the
//    number as General there (`"¥"General`); so does '@' in a number's
//    section (its first '@' only; further ones draw nothing).
//
// Numbers:
//  - General, as Excel shows it in a cell of the standard width: at most 11
//    characters, the minus sign not counted. Decimal form for magnitudes
//    from 1E-04 to 99999999999 (1/3 -> 0.333333333, 99999999999 as digits),
//    rounded to the places that fit, trailing zeros dropped; else scientific
//    with the mantissa's digits that fit and at least two exponent digits
//    (123456789012 -> 1.23457E+11, 0.00001 -> 1E-05). Zero and -0 are "0".
//  - Placeholders 0 (a digit, or 0), # (a digit, or nothing), ? (a digit, or
//    a blank); digits the integer placeholders cannot hold go to the first
//    of them, so `000-0000` draws 1234567 as 123-4567. A ',' between integer
//    placeholders groups thousands; ','s after the last integer placeholder
//    divide by 1000 each; each '%' multiplies by 100. The decimal point is
//    written even when no decimal follows (`0.#` draws 1 as "1.").
//  - Scientific `0.00E+00` / `0.0E-0`: E+ always writes the exponent's sign,
//    E- only a minus; the exponent has at least as many digits as its
//    placeholders. Integer placeholders starting with '#' (`##0.0E+0`) make
//    the exponent a multiple of their count (engineering form).
//  - Fractions `# ?/?`, `# ??/??`, `?/8`, `# #/100`: the integer part where
//    the code has one (else an improper fraction), the numerator and the
//    denominator aligned by their placeholders; the denominator is the one
//    of at most as many digits as its placeholders that comes closest (the
//    smallest such), or the code's own. A fraction that rounds to 0 is
//    written as blanks behind an integer part.
//  - Rounding is half away from zero on the number's 15-digit decimal form,
//    as Excel does: the double is first written with 15 significant digits,
//    then rounded, so 0.125 -> 0.13 and 2.675 -> 2.68 (its double is
//    2.67499999999999982..., whose 15-digit form is 2.67500000000000).
//    A negative number that rounds to zero keeps its minus ("-0", "-0.00"),
//    as Excel shows it (LibreOffice drops it under `0` but not under `0.00`).
//
// Dates and times: a section holding y, m, d, h, s, g, e, aaa, AM/PM, A/P,
// 午前/午後 or [h]/[m]/[s] draws the number as a serial date: days since
// the workbook's epoch (Date_System), the fraction the time of day.
//  - The 1900 system counts Excel's phantom 1900-02-29 (serial 60) and shows
//    serial 0 as 1900/1/0; its weekdays before March 1900 are Excel's (serial
//    1 a Sunday). The 1904 system counts from 1904-01-01 = 0.
//  - y, yy: two digits; yyy, yyyy: four. m, mm: month (01); mmm Jan, mmmm
//    January, mmmmm J; m and mm are minutes right after an hour or right
//    before a second. d, dd: day; ddd Mon, dddd Monday; aaa 月, aaaa 月曜日
//    (month and day names are English, as Japanese Excel shows them).
//    h, hh: hour, 12-hour with AM/PM (AM/PM in any case writes AM or PM; A/P
//    and a/p write the letter as cased in the code; 午前/午後 writes 午前 or
//    午後); s, ss; .0 to .000 after the seconds: tenths to thousandths.
//    [h], [mm], [ss]: elapsed hours, minutes, seconds (the first unit drawn
//    in brackets is the total, the smaller ones within it).
//  - The time is rounded to the shown fraction of a second (whole seconds
//    when none is shown), so 23:59:59.6 is the next day's 0:00:00; minutes
//    are not rounded when the seconds are not shown (10:59:40 with h:mm is
//    10:59).
//  - Japanese eras (ja-JP): g M/T/S/H/R, gg 明/大/昭/平/令, ggg 明治, 大正,
//    昭和, 平成, 令和; e the year of the era, ee two digits. Eras begin on
//    1868-09-08 (明治, the day LibreOffice and ICU use; a serial never
//    reaches earlier), 1912-07-30 (大正), 1926-12-25 (昭和), 1989-01-08
//    (平成) and 2019-05-01 (令和). The first year is 1 (令和1年) unless the
//    code carries the x-gannen tag (`[$-ja-JP-x-gannen]`), which writes 元
//    for e and ee then; 元 is never chosen otherwise.
//  - A negative serial and one from the year 10000 on have no date: Excel
//    fills such a cell with #####; this module draws the number as General
//    instead, so that the value is not lost. A negative duration (a section
//    with [h], [m] or [s]) is drawn with a minus, -12:00, as LibreOffice
//    does.
//
// Failure: none. Every code gives some text (an unknown letter is a
// literal, an unclosed quote or bracket runs to the section's end), in a
// time that grows with the code's length alone (at most as its square; the
// closest-fraction search looks at no more than 999 denominators), and
// never longer than kMax_Shown_Bytes. Format_Number reads the code anew at
// every call (a few microseconds for a real one); a reader that draws many
// cells through the same codes keeps a Number_Format per code, which reads it
// once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace korvend {

// The date system of a workbook: days counted from 1899-12-30 (1900 system,
// with Excel's phantom 1900-02-29) or from 1904-01-01.
enum class Date_System { From_1900, From_1904 };

// The longest text Format_Number and Format_Text give: a longer one is cut
// there (at a UTF-8 character's start). Excel's codes are at most 255
// characters and its numbers at most 309 digits, which stay well below it;
// only a made-up code of many date parts could reach it.
inline constexpr std::size_t kMax_Shown_Bytes = 1024;

// The text a spreadsheet shows for the number `value` under the number format
// code `code` (Excel's syntax, as in .xlsx numFmt formatCode and .xls FORMAT
// records; UTF-8 text). The result is UTF-8. An empty code is General.
// NaN and infinities (which a workbook cannot hold) give "#NUM!".
std::string Format_Number(double value, std::string_view code, Date_System dates = Date_System::From_1900);

// A number format code read once: Draw gives what Format_Number gives for
// the same code, without reading the code again. Copies share the read code
// (it is never changed), so a table of them per style is cheap; the code's
// text need not outlive it. Made without a code, it is General.
class Number_Format {
 public:
  Number_Format();
  explicit Number_Format(std::string_view code);
  std::string Draw(double value, Date_System dates = Date_System::From_1900) const;

 private:
  struct Parsed;
  std::shared_ptr<const Parsed> parsed_;
};

// The text a spreadsheet shows for the text cell `text` under `code`: the
// code's text section (the fourth, or a last or only one holding '@') with
// each '@' replaced by the text; the text itself when the code has none.
std::string Format_Text(std::string_view text, std::string_view code);

// The code of a built-in format id of .xlsx/.xls (numFmtId 0..49, and the ids
// Japanese Excel uses for its built-in date and era formats, 27..36 and
// 50..58 in the ja-JP locale); empty for an unknown id (then General).
// The locale-dependent ids are ja-JP's: 14 is yyyy/m/d (m/d/yyyy in en-US),
// 22 yyyy/m/d h:mm, the currencies 5..8 and 42, 44 are in yen, the
// accounting formats 41..44 Japanese Excel's.
std::string_view Builtin_Format(int id);

// Excel's text for booleans: "TRUE" / "FALSE".
std::string Boolean_Text(bool value);

}  // namespace korvend
