// Where CP932 text meets the screen: conversions between the core's CP932
// bytes and Qt's strings, with Qt's "windows-31j" codec.
#pragma once

#include <QString>
#include <string>

namespace korvend::ui {

// CP932 bytes to screen text. Bytes that are no CP932 show as U+FFFD.
QString From_Cp932(const std::string& bytes);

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
