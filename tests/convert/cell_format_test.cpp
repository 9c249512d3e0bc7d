// Format_Number against what a spreadsheet shows, one table per kind of code.
//
// Each row: the cell's number, its format code, the text shown. Rows marked
// kLibreOffice were checked with LibreOffice 7.4 (an .xlsx holding the value
// and the code, saved by `soffice --headless --convert-to csv` with the
// shown texts): it shows exactly that text. Rows marked kExcel are Excel's
// text where LibreOffice shows another one (its text in the row's comment):
// Excel's General in a standard-width cell (LibreOffice fills the column),
// Japanese Excel's G/標準, aaa and 午前/午後 and its system date and time
// (LibreOffice ran in en-US), the 1900 system's phantom 1900-02-29 and
// serial 0 (LibreOffice counts real days), the x-gannen tag (newer than
// LibreOffice 7.4), Excel's rounding of a time to the second, its "-0" for
// a negative number that rounds to zero under `0`, the letter case of A/P, and the
// module's own choice of the General number for a serial without a date.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "convert/cell_format.h"

namespace korvend {
namespace {

// The tag changes nothing but the words added to a failure message: Check_Cases asks for the exact
// text under both tags. Moving a row from one to the other therefore can't make it pass or fail.
enum Checked { kLibreOffice, kExcel };

// Rows fill this aggregate by position, and `code` and `shown` have the same type, so swapping
// them in a row still compiles and shows up as a failing comparison. The pointers own nothing;
// they refer to string literals, which live as long as the program.
struct Case {
  // Whole numbers in the tables, even 123456789012, may stand here without a cast: they are
  // constants that a double holds exactly, so brace initialization does not reject them as
  // narrowing.
  double value;
  // A u8 literal is UTF-8 whatever character set the compiler uses for plain literals, so codes
  // with 年 or ¥ reach the formatter as the same bytes on each platform.
  const char8_t* code;
  const char8_t* shown;
  Checked checked;
};

// In C++20 a char8_t pointer does not convert to a char pointer, hence the cast; reading bytes
// through char is allowed for objects of other types. The view's length comes from the terminating
// zero, so `text` must not be null, and the view is good for as long as the literal behind it.
std::string_view U8(const char8_t* text) {
  return std::string_view(reinterpret_cast<const char*>(text));
}

// Shared loop behind the tables. It uses EXPECT, so one wrong row does not hide the rows after it.
// A failure is reported at the line in this function and not at the table's row, which is why the
// message carries the value and the code: they are what finds the row again.
void Check_Cases(const Case* cases, std::size_t count, Date_System dates = Date_System::From_1900) {
  for (std::size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    // The comparison is of whole strings, byte by byte, so trailing blanks count. The 5 under `#
    // ?/?` must give the digit and four blanks: the code's own blank, then one for each `?` and
    // one for the slash.
    EXPECT_EQ(Format_Number(c.value, U8(c.code), dates), U8(c.shown))
        << "value " << c.value << ", code " << U8(c.code)
        << (c.checked == kLibreOffice ? " (as LibreOffice shows it)" : " (as Excel shows it)");
  }
}

// This is a macro because std::size needs the array itself, and a table passed on to Check_Cases
// has already become a pointer. __VA_OPT__ writes the second comma only when a date system
// follows: with the table alone the call has two arguments and the default system applies.
#define CHECK_CASES(table, ...) Check_Cases(table, std::size(table) __VA_OPT__(, ) __VA_ARGS__)

// ---- General
const Case kGeneral_Cases[] = {
    {0.3333333333333333, u8"General", u8"0.333333333", kExcel},  // LibreOffice: "0.333333333333333"
    {123456789012, u8"General", u8"1.23457E+11", kExcel},  // LibreOffice: "123456789012"
    {0.30000000000000004, u8"General", u8"0.3", kLibreOffice},
    {1e-10, u8"General", u8"1E-10", kLibreOffice},
    {-0.0, u8"General", u8"0", kLibreOffice},
    {99999999999, u8"General", u8"99999999999", kLibreOffice},
    {-0.3333333333333333, u8"General", u8"-0.333333333", kExcel},  // LibreOffice: "-0.333333333333333"
    {1234567.891, u8"General", u8"1234567.891", kLibreOffice},
    {0.0001, u8"General", u8"0.0001", kLibreOffice},
    {0.00001, u8"General", u8"1E-05", kExcel},  // LibreOffice: "0.00001"
    {0.000123456789, u8"General", u8"0.000123457", kExcel},  // LibreOffice: "0.000123456789"
    {12345678901.5, u8"General", u8"12345678902", kExcel},  // LibreOffice: "12345678901.5"
    {99999999999.5, u8"General", u8"1E+11", kExcel},  // LibreOffice: "99999999999.5"
    {1e100, u8"General", u8"1E+100", kLibreOffice},
    {1.5e-300, u8"General", u8"1.5E-300", kLibreOffice},
    {123.456, u8"General", u8"123.456", kLibreOffice},
    {-5, u8"General", u8"-5", kLibreOffice},
    {1234, u8"\"¥\"General", u8"¥1234", kLibreOffice},
    {1234, u8"General\"円\"", u8"1234円", kLibreOffice},
    {1234, u8"G/標準", u8"1234", kExcel},  // LibreOffice: "CE/標準"
};

// ---- Number
const Case kNumber_Cases[] = {
    {1234567, u8"0.0,,", u8"1.2", kLibreOffice},
    {1234, u8"#,##0.0,", u8"1.2", kLibreOffice},
    {-0.25, u8"0%", u8"-25%", kLibreOffice},
    {12345.678, u8"#,##0.0#", u8"12,345.68", kLibreOffice},
    {1234.5, u8"0", u8"1235", kLibreOffice},
    {-1234.5, u8"0", u8"-1235", kLibreOffice},
    {0.5, u8"0", u8"1", kLibreOffice},
    {-0.5, u8"0", u8"-1", kLibreOffice},
    {2.5, u8"0", u8"3", kLibreOffice},
    {0.125, u8"0.00", u8"0.13", kLibreOffice},
    {2.675, u8"0.00", u8"2.68", kLibreOffice},
    {1.005, u8"0.00", u8"1.01", kLibreOffice},
    {1234567.891, u8"#,##0", u8"1,234,568", kLibreOffice},
    {1234567.891, u8"#,##0.00", u8"1,234,567.89", kLibreOffice},
    {0, u8"#,##0", u8"0", kLibreOffice},
    {0, u8"#,###", u8"", kLibreOffice},
    {-1234.5, u8"#,##0.00", u8"-1,234.50", kLibreOffice},
    {0.5, u8"0.0%", u8"50.0%", kLibreOffice},
    {0.1234, u8"0%", u8"12%", kLibreOffice},
    {0.00125, u8"0.00%", u8"0.13%", kLibreOffice},
    {1234567, u8"#,##0,", u8"1,235", kLibreOffice},
    {1234567890, u8"#,##0,,", u8"1,235", kLibreOffice},
    {0.5, u8"#.##", u8".5", kLibreOffice},
    {1, u8"0.#", u8"1.", kExcel},  // LibreOffice: "1"
    {1.5, u8"0.0#", u8"1.5", kLibreOffice},
    {12.5, u8".00", u8"12.50", kLibreOffice},
    {5, u8"000", u8"005", kLibreOffice},
    {1234567, u8"000-0000", u8"123-4567", kLibreOffice},
    {12, u8"0 \"pcs\"", u8"12 pcs", kLibreOffice},
    {1234, u8"#,##0\"円\"", u8"1,234円", kLibreOffice},
    {-0.001, u8"0", u8"-0", kExcel},  // LibreOffice: "0"
    {-0.001, u8"0.00", u8"-0.00", kExcel},  // LibreOffice: "0.00"
    {1234, u8"\"¥\"#,##0", u8"¥1,234", kLibreOffice},
    {-1234, u8"\"¥\"#,##0", u8"-¥1,234", kLibreOffice},
    {1234, u8"[$¥-411]#,##0", u8"¥1,234", kLibreOffice},
    {1234.5, u8"\\$#,##0.00", u8"$1,234.50", kLibreOffice},
    {1234.5, u8"[$€-x-euro2] #,##0.00", u8"€ 1,234.50", kLibreOffice},
    {1234, u8"[$USD-409] #,##0", u8"USD 1,234", kLibreOffice},
    {1234, u8"_(#,##0_)", u8" 1,234 ", kLibreOffice},
    {1234, u8"* #,##0", u8"1,234", kLibreOffice},
    {1234, u8"[Blue]0", u8"1234", kLibreOffice},
    {1234, u8"@", u8"1234", kLibreOffice},
    {-5, u8"\"neg\"", u8"neg", kLibreOffice},
    {1234, u8"\\", u8"\\", kLibreOffice},
};

// ---- Section
const Case kSection_Cases[] = {
    {-1234, u8"#,##0;[Red]-#,##0", u8"-1,234", kLibreOffice},
    {1234, u8"#,##0;[Red]-#,##0", u8"1,234", kLibreOffice},
    {-1.5, u8"0.00;(0.00)", u8"(1.50)", kLibreOffice},
    {1.5, u8"0.00;(0.00)", u8"1.50", kLibreOffice},
    {0, u8"#,##0;-#,##0;\"-\"", u8"-", kLibreOffice},
    {-5, u8"0;;", u8"", kLibreOffice},
    {5, u8"0;;", u8"5", kLibreOffice},
    {0, u8"0;;", u8"", kLibreOffice},
    {-5, u8"0;@", u8"-5", kLibreOffice},
    {150, u8"[>100]\"big\";\"small\"", u8"big", kLibreOffice},
    {50, u8"[>100]\"big\";\"small\"", u8"small", kLibreOffice},
    {5551234, u8"[<=9999999]###-####;(###) ###-####", u8"555-1234", kLibreOffice},
    {2125551234, u8"[<=9999999]###-####;(###) ###-####", u8"(212) 555-1234", kLibreOffice},
    {-5, u8"[Red][<0]\"neg \"0;[Blue]0", u8"neg 5", kLibreOffice},
    {-5, u8"[<0]\"neg \"0", u8"neg 5", kLibreOffice},
    {-5, u8"[>100]0;0", u8"5", kLibreOffice},
    {-5, u8"[<=-1]0;0", u8"-5", kLibreOffice},
    {-5, u8"[>0]\"p\"0;[<0]\"n\"0;\"z\"0", u8"n5", kLibreOffice},
    {0, u8"[>0]\"p\"0;[<0]\"n\"0;\"z\"0", u8"z0", kLibreOffice},
    {-150, u8"[<-100]0.0;0;\"x\"", u8"-150.0", kLibreOffice},
    {-50, u8"[<-100]0.0;0;\"x\"", u8"50", kLibreOffice},
    {-5, u8"0;\"minus\"", u8"minus", kLibreOffice},
    {0, u8"0;-0;", u8"", kLibreOffice},
    {-1234, u8";;;", u8"", kLibreOffice},
};

// ---- Date
const Case kDate_Cases[] = {
    {5, u8"\\A0", u8"A5", kLibreOffice},
    {45383, u8"yyyy/m/d", u8"2024/4/1", kLibreOffice},
    {45383, u8"yyyy/mm/dd", u8"2024/04/01", kLibreOffice},
    {45383, u8"yyyy\"年\"m\"月\"d\"日\"", u8"2024年4月1日", kLibreOffice},
    {45383, u8"m\"月\"d\"日\"", u8"4月1日", kLibreOffice},
    {45383, u8"yy/m/d", u8"24/4/1", kLibreOffice},
    {45383, u8"d-mmm-yy", u8"1-Apr-24", kLibreOffice},
    {45383, u8"mmmm", u8"April", kLibreOffice},
    {45383, u8"mmmmm", u8"A", kLibreOffice},
    {45383, u8"ddd", u8"Mon", kLibreOffice},
    {45383, u8"dddd", u8"Monday", kLibreOffice},
    {45383, u8"aaa", u8"月", kExcel},  // LibreOffice: "Mon"
    {45383, u8"aaaa", u8"月曜日", kExcel},  // LibreOffice: "Monday"
    {45383, u8"yyyy/m/d(aaa)", u8"2024/4/1(月)", kExcel},  // LibreOffice: "2024/13/22(Mon)"
    {45383.5, u8"yyyy/m/d h:mm", u8"2024/4/1 12:00", kLibreOffice},
    {0.75, u8"h:mm", u8"18:00", kLibreOffice},
    {0.750011574074074, u8"h:mm:ss", u8"18:00:01", kLibreOffice},
    {0.45810185185185187, u8"h:mm", u8"10:59", kLibreOffice},
    {0.9999953703703705, u8"h:mm:ss", u8"0:00:00", kExcel},  // LibreOffice: "23:59:59"
    {45383.99999999, u8"yyyy/m/d h:mm:ss", u8"2024/4/2 0:00:00", kLibreOffice},
    {1.5, u8"[h]:mm:ss", u8"36:00:00", kLibreOffice},
    {0.0006944444444444445, u8"mm:ss.0", u8"01:00.0", kLibreOffice},
    {0.5004, u8"mm:ss.0", u8"00:34.6", kLibreOffice},
    {0.5004, u8"h:mm:ss.000", u8"12:00:34.560", kLibreOffice},
    {1.25, u8"[mm]:ss", u8"1800:00", kLibreOffice},
    {0.75, u8"h:mm AM/PM", u8"6:00 PM", kLibreOffice},
    {0.25, u8"h:mm:ss AM/PM", u8"6:00:00 AM", kLibreOffice},
    {0, u8"h:mm AM/PM", u8"12:00 AM", kLibreOffice},
    {0.75, u8"h:mm A/P", u8"6:00 P", kExcel},  // LibreOffice: "6:00 p"
    {0.75, u8"午前/午後h:mm", u8"午後6:00", kExcel},  // LibreOffice: "0.75"
    {0.25, u8"午前/午後h\"時\"mm\"分\"", u8"午前6時00分", kExcel},  // LibreOffice: "0.25"
    {60, u8"yyyy/m/d", u8"1900/2/29", kExcel},  // LibreOffice: "1900/2/28"
    {59, u8"yyyy/m/d", u8"1900/2/28", kExcel},  // LibreOffice: "1900/2/27"
    {61, u8"yyyy/m/d", u8"1900/3/1", kLibreOffice},
    {0, u8"yyyy/m/d", u8"1900/1/0", kExcel},  // LibreOffice: "1899/12/30"
    {1, u8"dddd", u8"Sunday", kLibreOffice},
    {61, u8"dddd", u8"Thursday", kLibreOffice},
    {-1, u8"yyyy/m/d", u8"-1", kExcel},  // LibreOffice: "1899/12/29"
    {2958466, u8"yyyy/m/d", u8"2958466", kExcel},  // LibreOffice: "10000/1/1"
    {2958465, u8"yyyy/m/d", u8"9999/12/31", kLibreOffice},
    {45383, u8"[$-F800]dddd, mmmm dd, yyyy", u8"2024年4月1日", kExcel},  // LibreOffice: "Monday, April 1, 2024"
    {0.75, u8"[$-F400]h:mm:ss AM/PM", u8"18:00:00", kExcel},  // LibreOffice: "06:00:00 PM"
    {45383, u8"yyyy\"年\"m\"月\"d\"日\";@", u8"2024年4月1日", kLibreOffice},
    {0.75, u8"[h]:mm", u8"18:00", kLibreOffice},
    {-0.5, u8"[h]:mm", u8"-12:00", kLibreOffice},
    {1.25, u8"[ss]", u8"108000", kLibreOffice},
};

// ---- Scientific
const Case kScientific_Cases[] = {
    {12345, u8"0.00E+00", u8"1.23E+04", kLibreOffice},
    {0.000123, u8"0.00E+00", u8"1.23E-04", kLibreOffice},
    {0, u8"0.00E+00", u8"0.00E+00", kLibreOffice},
    {-12345, u8"0.00E+00", u8"-1.23E+04", kLibreOffice},
    {99999, u8"0.00E+00", u8"1.00E+05", kLibreOffice},
    {12345, u8"0.00E-00", u8"1.23E04", kLibreOffice},
    {0.000123, u8"0.0E-0", u8"1.2E-4", kLibreOffice},
    {12345, u8"##0.0E+0", u8"12.3E+3", kLibreOffice},
    {123456, u8"##0.0E+0", u8"123.5E+3", kLibreOffice},
    {1234567, u8"##0.0E+0", u8"1.2E+6", kLibreOffice},
};

// ---- Fraction
const Case kFraction_Cases[] = {
    {2.25, u8"# #/100", u8"2 25/100", kLibreOffice},
    {0.3, u8"?/16", u8"5/16", kLibreOffice},
    {1.5, u8"# ?/?", u8"1 1/2", kLibreOffice},
    {0.5, u8"# ?/?", u8" 1/2", kLibreOffice},
    {2.25, u8"# ?/4", u8"2 1/4", kLibreOffice},
    {0.75, u8"?/8", u8"6/8", kLibreOffice},
    {1.5, u8"?/?", u8"3/2", kLibreOffice},
    {3.14159, u8"# ?\?/??", u8"3 14/99", kLibreOffice},
    {5, u8"# ?/?", u8"5    ", kLibreOffice},
    {0, u8"# ?/?", u8"0    ", kLibreOffice},
    {0.5, u8"# ?/??", u8" 1/2 ", kLibreOffice},
    {1, u8"# ?/?", u8"1    ", kLibreOffice},
    {0, u8"?/?", u8"0/1", kLibreOffice},
    {0.999, u8"# ?/?", u8"1    ", kLibreOffice},
    {-1.5, u8"# ?/?", u8"-1 1/2", kLibreOffice},
};

// ---- Era
const Case kEra_Cases[] = {
    {32874, u8"[$-411]ggge\"年\"m\"月\"d\"日\"", u8"平成2年1月1日", kLibreOffice},
    {43585, u8"[$-411]ge.m.d", u8"H31.4.30", kLibreOffice},
    {43586, u8"[$-411]ge.m.d", u8"R1.5.1", kLibreOffice},
    {43586, u8"[$-411]ggge\"年\"m\"月\"d\"日\"", u8"令和1年5月1日", kLibreOffice},
    {43586, u8"[$-ja-JP-x-gannen]ggge\"年\"m\"月\"d\"日\"", u8"令和元年5月1日", kExcel},  // LibreOffice: "43586"
    {43586, u8"[$-411]gge\"年\"", u8"令1年", kLibreOffice},
    {43586, u8"[$-411]gggee\"年\"", u8"令和01年", kLibreOffice},
    {32515, u8"[$-411]ge.m.d", u8"S64.1.7", kLibreOffice},
    {32516, u8"[$-411]ge.m.d", u8"H1.1.8", kLibreOffice},
    {9855, u8"[$-411]ge.m.d", u8"T15.12.24", kLibreOffice},
    {9856, u8"[$-411]ge.m.d", u8"S1.12.25", kLibreOffice},
    {4594, u8"[$-411]ge.m.d", u8"M45.7.29", kLibreOffice},
    {4595, u8"[$-411]ggge\"年\"m\"月\"d\"日\"", u8"大正1年7月30日", kLibreOffice},
    {1, u8"[$-411]ge.m.d", u8"M33.1.1", kExcel},  // LibreOffice: "M32.12.31"
    {45383, u8"[$-411]ggge\"年\"m\"月\"d\"日\"(aaa)", u8"令和6年4月1日(月)", kLibreOffice},
};
// The 1904 system: serial 0 is 1904-01-01 (checked with LibreOffice, the
// workbook marked date1904).
const Case k1904_Cases[] = {
    {0, u8"yyyy/m/d", u8"1904/1/1", kLibreOffice},
    {42124, u8"yyyy/m/d aaa", u8"2019/5/1 水", kExcel},  // LibreOffice (en-US): "2019/1/26 Wed"
    {42124, u8"[$-411]ggge\"年\"m\"月\"d\"日\"", u8"令和1年5月1日", kLibreOffice},
    {1.5, u8"yyyy/m/d h:mm", u8"1904/1/2 12:00", kLibreOffice},
    {-1, u8"yyyy/m/d", u8"-1", kExcel},  // LibreOffice: "1903/12/31"
};

// The width is eleven characters with the decimal point counted and the minus not: 0.333333333 has
// eleven, and its negative is allowed twelve. 99999999999 just fits, while 99999999999.5 rounds up
// to a twelfth digit and so turns into 1E+11. Negative zero loses its sign here, unlike a small
// negative number under `0`.
TEST(CellFormatTest, GeneralAsInAStandardWidthCell) { CHECK_CASES(kGeneral_Cases); }
// Halves round away from zero, and on the decimal digits rather than the binary value: the doubles
// for 2.675 and 1.005 lie slightly below those numbers, yet must give 2.68 and 1.01. Rounding
// comes after scaling, so 0.00125 under `0.00%` becomes 0.125 and then 0.13%, and each trailing
// comma divides by a thousand: 1234567 under `0.0,,` is 1.234567, shown as 1.2.
TEST(CellFormatTest, DecimalsThousandsPercentAndLiterals) { CHECK_CASES(kNumber_Cases); }
// Most rows here pin down who draws the minus. A plain second section gets the number without its
// sign, so -1.5 under `0.00;(0.00)` is (1.50). With conditions it depends on the section chosen:
// `[<0]` drops the minus, `[<=-1]` and `[<-100]` keep it, and -5 falling through `[>100]0;0` shows
// as 5. In `0;@` the text section does not serve negatives, so -5 keeps its sign.
TEST(CellFormatTest, SectionsAndConditions) { CHECK_CASES(kSection_Cases); }
// The number of integer places sets the step of the exponent: `##0` has three, so 12345 is 12.3E+3
// and 1234567 is 1.2E+6. Rounding can push the mantissa to ten, and the exponent must then move
// on: 99999 is 9.9999 before rounding and 1.00E+05 after. `E-` writes a sign for negative
// exponents alone.
TEST(CellFormatTest, Scientific) { CHECK_CASES(kScientific_Cases); }
TEST(CellFormatTest, Fractions) { CHECK_CASES(kFraction_Cases); }
// Times are cut to the minute but rounded to the second: 0.458101851... is 10:59:40 and shows as
// 10:59 under `h:mm`, while 0.99999537 is 86399.6 seconds and becomes 0:00:00. That rounding
// carries into the date, as 45383.99999999 shows. Weekdays follow the serial modulo seven straight
// across day 60: 1 is Sunday, 61 leaves 5 and is Thursday, 45383 leaves 2 and is Monday. A
// negative serial has no date, but `[h]` accepts it as a duration.
TEST(CellFormatTest, DatesAndTimes) { CHECK_CASES(kDate_Cases); }
// Eras change on a day, not at New Year, so the rows stand in pairs around a change: 32515 is
// S64.1.7 and 32516 is H1.1.8. The year counts from the era's first calendar year, which makes
// 2024 year 2024 - 2019 + 1 = 6 of 令和.
TEST(CellFormatTest, JapaneseEras) { CHECK_CASES(kEra_Cases); }
// Serial 42124 here is the day that the era table writes as 43586, since 42124 + 1462 = 43586;
// both must give 1 May 2019. Its weekday agrees too: 43586 modulo seven is 4, a Wednesday.
TEST(CellFormatTest, The1904System) { CHECK_CASES(k1904_Cases, Date_System::From_1904); }

// Both sides come from Format_Number, so this checks that the two systems agree, and the fixed
// texts are left to the tables. The shifted serials all lie beyond 60, clear of the phantom leap
// day. The fraction .25 is exact in binary, so adding 1462 leaves the time at 06:00.
TEST(CellFormatTest, TheSameSerialOneDayApartInTheTwoSystems) {
  // 1904-01-01 is serial 1462 of the 1900 system.
  for (const double serial : {0.0, 59.0, 45383.25})
    EXPECT_EQ(Format_Number(serial, "yyyy/mm/dd hh:mm", Date_System::From_1904),
              Format_Number(serial + 1462, "yyyy/mm/dd hh:mm"))
        << serial;
}

// The built-in ids draw as Japanese Excel shows them.
TEST(CellFormatTest, BuiltinFormatsAreJapaneseExcels) {
  // No code is stored: it comes from Builtin_Format by id, so a row checks the lookup and the
  // drawing together.
  struct Builtin_Case {
    int id;
    double value;
    const char8_t* shown;
  };
  // An id may have several rows where its sections differ, as 41 has for a negative number and for
  // zero. Ids 45 and 47 draw the same 43234.56 seconds of the day, one rounded to 00:35 and the
  // other to 00:34.6.
  const Builtin_Case cases[] = {
      {0, 1.0 / 3, u8"0.333333333"},
      {1, 2.5, u8"3"},
      {2, 2.675, u8"2.68"},
      {3, 1234567, u8"1,234,567"},
      {4, -1234.5, u8"-1,234.50"},
      {5, -1234, u8"¥-1,234"},
      {6, 1234, u8"¥1,234"},
      {7, -1234.5, u8"¥-1,234.50"},
      {8, 1234.5, u8"¥1,234.50"},
      {9, 0.125, u8"13%"},
      {10, 0.125, u8"12.50%"},
      {11, 12345, u8"1.23E+04"},
      {12, 1.25, u8"1 1/4"},
      {13, 1.25, u8"1  1/4 "},
      {14, 45383, u8"2024/4/1"},
      {15, 45383, u8"1-Apr-24"},
      {16, 45383, u8"1-Apr"},
      {17, 45383, u8"Apr-24"},
      {18, 0.75, u8"6:00 PM"},
      {19, 0.75, u8"6:00:00 PM"},
      {20, 0.75, u8"18:00"},
      {21, 0.75, u8"18:00:00"},
      {22, 45383.75, u8"2024/4/1 18:00"},
      {27, 43586, u8"R1.5.1"},
      {28, 43586, u8"令和1年5月1日"},
      {29, 32874, u8"平成2年1月1日"},
      {30, 45383, u8"4/1/24"},
      {31, 45383, u8"2024年4月1日"},
      {32, 0.5208333333333334, u8"12時30分"},
      {33, 0.5208333333333334, u8"12時30分00秒"},
      {34, 45383, u8"2024年4月"},
      {35, 45383, u8"4月1日"},
      {36, 45383, u8"R6.4.1"},
      {37, -1234, u8"(1,234)"},
      {38, 1234, u8"1,234 "},
      {39, -1234, u8"(1,234.00)"},
      {40, 1234, u8"1,234.00"},
      {41, -1234, u8" -1,234 "},
      {41, 0, u8" - "},
      {42, 1234, u8" ¥1,234 "},
      {43, 1234.5, u8" 1,234.50 "},
      {44, 0, u8" ¥-   "},
      {45, 0.5004, u8"00:35"},
      {46, 1.5, u8"36:00:00"},
      {47, 0.5004, u8"00:34.6"},
      {48, 12345, u8"12.3E+3"},
      {49, 1234, u8"1234"},
      {50, 45383, u8"R6.4.1"},
      {51, 45383, u8"令和6年4月1日"},
      {52, 45383, u8"2024年4月"},
      {53, 45383, u8"4月1日"},
      {54, 45383, u8"令和6年4月1日"},
      {55, 45383, u8"2024年4月"},
      {56, 45383, u8"4月1日"},
      {57, 45383, u8"R6.4.1"},
      {58, 45383, u8"令和6年4月1日"},
  };
  for (const auto& c : cases) {
    // An empty code is drawn as General, so without this check a missing entry could pass
    // unnoticed: id 49 expects 1234, which General gives as well. ASSERT leaves the whole test at
    // the first missing id, so the ids after it go unchecked in that run.
    ASSERT_FALSE(Builtin_Format(c.id).empty()) << c.id;
    EXPECT_EQ(Format_Number(c.value, Builtin_Format(c.id)), U8(c.shown)) << "id " << c.id;
  }
  // Ids that Excel leaves to the file (or does not have): General.
  for (const int id : {-1, 23, 24, 25, 26, 59, 163, 164, 1000}) EXPECT_TRUE(Builtin_Format(id).empty()) << id;
}

TEST(CellFormatTest, TextThroughTheTextSection) {
  struct Text_Case {
    const char8_t* text;
    const char8_t* code;
    const char8_t* shown;
  };
  // The rows separate a missing text section from an empty one: `0.00` has none and the text
  // passes through, while `0;-0;0;` ends in an empty fourth section and shows nothing. The section
  // need not be the fourth, as `yyyy/m/d;@` shows. In the accounting code each `_` followed by a
  // blank becomes one blank, which gives the blanks around x.
  const Text_Case cases[] = {
      {u8"abc", u8"@", u8"abc"},
      {u8"山田", u8"@\"様\"", u8"山田様"},
      {u8"abc", u8"0;-0;0;\"<\"@\">\"", u8"<abc>"},
      {u8"abc", u8"0;-0;0;", u8""},
      {u8"abc", u8"0.00", u8"abc"},          // no text section: the text itself
      {u8"abc", u8"yyyy/m/d;@", u8"abc"},
      {u8"x", u8"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ", u8" x "},
      {u8"ab", u8"@@", u8"abab"},
      {u8"abc", u8"", u8"abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format_Text(U8(c.text), U8(c.code)), U8(c.shown)) << U8(c.code);
}

TEST(CellFormatTest, BooleanTexts) {
  EXPECT_EQ(Boolean_Text(true), "TRUE");
  EXPECT_EQ(Boolean_Text(false), "FALSE");
}

// The three calls use a number code, General and a date code, so the error text must come out
// whatever the kind of code. Negative infinity matters for the date: a finite serial below zero
// falls back to its General number instead.
TEST(CellFormatTest, NumbersWithoutAValue) {
  EXPECT_EQ(Format_Number(std::nan(""), "0.00"), "#NUM!");
  EXPECT_EQ(Format_Number(std::numeric_limits<double>::infinity(), "General"), "#NUM!");
  EXPECT_EQ(Format_Number(-std::numeric_limits<double>::infinity(), "yyyy/m/d"), "#NUM!");
  // A finite value that overflows through its format (a percentage, a
  // scale) still gives digits, never a fault.
  EXPECT_FALSE(Format_Number(1e308, "0%").empty());
  // Times a hundred, 1e308 is beyond the range of a double, so no particular digits are expected;
  // the check is that the code's literal part still follows them.
  EXPECT_EQ(Format_Number(1e308, "0%").back(), '%');
  EXPECT_FALSE(Format_Number(-1.7e308, "#,##0.00%").empty());
}

TEST(CellFormatTest, EmptyAndBrokenCodesStillShowSomething) {
  struct Broken_Case {
    double value;
    const char8_t* code;
    const char8_t* shown;
  };
  // The value 1234.5 tells General apart from `0`, which would round it to 1235. An unclosed quote
  // swallows the rest of the code, so no digit place is left and the number itself does not
  // appear.
  const Broken_Case cases[] = {
      {1234.5, u8"", u8"1234.5"},            // no code: General
      {1234.5, u8"[Red]", u8"1234.5"},       // a colour alone: General
      {1234, u8"[Red", u8"1234"},            // an unclosed bracket runs to the end
      {1234, u8"\"abc", u8"abc"},            // so does an unclosed quote
      {1234, u8"0;0;0;@;0;0", u8"1234"},     // sections past the fourth
      {-1234, u8"0;(0);0;@;x", u8"(1234)"},
      {5, u8"*", u8""},                      // a fill without its character
      {5, u8"_", u8" "},
  };
  for (const auto& c : cases) EXPECT_EQ(Format_Number(c.value, U8(c.code)), U8(c.shown)) << U8(c.code);
  // The double nearest to 1e308 is not exactly a one with 308 zeros, so this also requires zeros
  // after the significant decimal digits instead of the binary value written out. The 309
  // characters stay well under the length bound.
  EXPECT_EQ(Format_Number(1e308, "0"), "1" + std::string(308, '0'));  // every digit of the largest numbers
}

// Made-up codes that would draw very long texts are cut at the bound, at a
// character's start.
TEST(CellFormatTest, LongTextsAreCutAtTheBound) {
  // 200 weekday codes take 1000 bytes but would draw 2000, because 月曜日 and its blank are ten
  // bytes. `all_days` is the uncut text, built alongside so that the expected result is a prefix
  // of it.
  std::string many_days, all_days;
  for (int i = 0; i < 200; ++i) {
    many_days += "aaaa ";
    all_days += reinterpret_cast<const char*>(u8"月曜日 ");
  }
  // 102 times 月曜日 and a blank (1020 bytes), then 月: 曜 would pass 1024.
  static_assert(kMax_Shown_Bytes == 1024);
  // Cutting at exactly 1024 would keep the first of the three bytes of 曜 and leave invalid UTF-8
  // at the end. The expected length is 102 * 10 + 3 = 1023.
  EXPECT_EQ(Format_Number(45383, many_days), all_days.substr(0, 1023));

  // On paper each percent sign multiplies by a hundred, so 250 of them take 1e308 to 1e808: 809
  // digits and 250 signs, 1059 bytes in all. The double overflows long before that, so the length
  // is checked and not the text.
  const std::string percents = "0" + std::string(250, '%');
  EXPECT_LE(Format_Number(1e308, percents).size(), kMax_Shown_Bytes);
  // Text has the same bound as numbers: 600 characters drawn twice would be 1200 bytes.
  EXPECT_LE(Format_Text(std::string(600, 'x'), "@@").size(), kMax_Shown_Bytes);
}

}  // namespace
}  // namespace korvend
