/*
 * Builds each font from a list of families tried in order, with a style hint for the case that
 * none is installed.
 */
#include "ui/fonts.h"

#include <QStringList>

namespace korvend::ui {

QFont Terminal_Font() {
  QFont font;
  font.setFamilies({QStringLiteral("Terminal"), QStringLiteral("IPAGothic"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  // The F form takes fractions of a point.
  font.setPointSizeF(13.5);
  return font;
}

QFont Gothic_Font() {
  QFont font;
  // One face under its Japanese and its English name, as a system may know only one.
  font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(9.75);
  return font;
}

QFont Dialog_Font() {
  QFont font;
  font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("ＭＳ Ｐゴシック"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("sans-serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(9);
  return font;
}

}  // namespace korvend::ui
