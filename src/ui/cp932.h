// Where CP932 text meets the screen: conversions between the core's CP932
// bytes and Qt's strings. The tables come from the platform: Qt's
// "windows-31j" codec (ICU) in cp932_qt.cpp, the system's code page 932 on
// Windows in cp932_win.cpp, whose Qt has no such codec; the build picks one.
// The rest (cp932.cpp) is built on Cp932_Char and the same everywhere.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace korvend::ui {

// CP932 bytes to screen text. Bytes that are no CP932 show as U+FFFD, one
// for a lone byte, one for a lead and trail byte pair that names no character;
// what follows is read afresh.
QString From_Cp932(const std::string& bytes);

// A message's CP932 bytes as the screen shows them: From_Cp932, and after
// each code written "U+XXXX" (four to six hexadecimal digits, on its own:
// the core's way to name a character that CP932 cannot hold) the
// character itself in brackets, "U+00E9（é）", where it is one that can be
// shown (assigned, printable, no surrogate or private-use code).
QString Message_Screen_Text(const std::string& bytes);

// The two per-platform halves of the tables, for one character at a time.
// Cp932_Char: the CP932 form of `ch` (one code point: a QChar or a surrogate
// pair) appended to `out`; false, and nothing appended, when CP932 has none.
// Cp932_Char_Text: the character of `bytes` (one byte, or a lead and a trail
// byte) appended to `out`; false, and nothing appended, when they are none.
bool Cp932_Char(QStringView ch, std::string& out);
bool Cp932_Char_Text(std::string_view bytes, QString& out);

// Screen text to CP932 bytes. A character that CP932 cannot hold becomes "?".
std::string To_Cp932(const QString& text);

// True when every character of `text` has a CP932 form.
bool Fits_Cp932(const QString& text);

// The number of CP932 bytes of `text` (a character without a CP932 form
// counts as one byte, the "?" it would become).
int Cp932_Bytes(const QString& text);

// The longest start of `text` that is at most `max_bytes` CP932 bytes, with
// every character that CP932 cannot hold left out. Never splits a character.
QString Fit_Cp932(const QString& text, int max_bytes);

// A path (in the system's form, base/platform.h) as the screen shows it, and
// the path of a text typed or shown on screen. The screen shows every name
// the system spells in UTF-8 exactly; a part of a path that is not UTF-8
// (raw CP932 bytes from an old disk) shows as the CP932 text it is, and as
// U+FFFD where it is not even that.
QString Path_Screen_Text(const std::string& path);
std::string Path_Of_Screen_Text(const QString& text);

}  // namespace korvend::ui
