// INTERIM: to be replaced by the real number-format module
// (convert/cell_format.cpp) at merge; this file is dropped then.
//
// Every code is shown as General: up to 11 significant digits, no trailing
// zeros, an exponent when the number does not fit.
#include "convert/cell_format_interim.h"

#include <cmath>
#include <cstdio>

namespace korvend {

std::string Format_Number(double value, std::string_view, Date_System) {
  if (!std::isfinite(value)) return "#NUM!";
  if (value == 0) return "0";
  char text[40];
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e11 || magnitude < 1e-9) {
    std::snprintf(text, sizeof text, "%.5E", value);
    // 1.23450E+12 -> 1.2345E+12
    std::string s = text;
    const std::size_t e = s.find('E');
    std::string mantissa = s.substr(0, e);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    return mantissa + s.substr(e);
  }
  const int digits_before = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
  int decimals = 11 - (digits_before > 0 ? digits_before : 0);
  if (digits_before == 0) decimals = 10;
  if (decimals < 0) decimals = 0;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// Every id is shown as General here, 0 included.
std::string_view Builtin_Format(int) { return "General"; }

std::string Boolean_Text(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace korvend
