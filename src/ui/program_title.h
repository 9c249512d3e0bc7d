// The program's name and version as its windows show them. This is the one
// place that spells them: the message and input boxes, the main window and
// the help viewer all take their titles from here.
#pragma once

#include <QString>

namespace korvend::ui {

inline constexpr const char* kProgram_Name = "Tessaly QVX";
inline constexpr const char* kProgram_Version = "Ver1.5";

// "Tessaly QVX Ver1.5": the caption of every message box and input box.
inline QString Box_Title() {
  return QString::fromLatin1(kProgram_Name) + u' ' + QString::fromLatin1(kProgram_Version);
}

// The main window: what the program is, then "Tessaly QVX (Ver1.5)".
inline QString Main_Title() {
  return QStringLiteral("汎用ﾊﾟｿｺﾝﾋﾞｭｰｱ･ﾀﾞｳﾝﾛｰﾀﾞ 　") + QString::fromLatin1(kProgram_Name) + QStringLiteral(" (") +
         QString::fromLatin1(kProgram_Version) + u')';
}

// The help viewer: "ヘルプ - Tessaly QVX Ver1.5".
inline QString Help_Title() { return QStringLiteral("ヘルプ - ") + Box_Title(); }

}  // namespace korvend::ui
