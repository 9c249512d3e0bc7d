// The window's fonts, asked for by their Windows names first and then by
// faces that Linux has: a fixed-pitch Japanese Gothic (IPAGothic, from
// fonts-ipafont-gothic) and the system's monospace or sans-serif face.
#pragma once

#include <QFont>

namespace korvend::ui {

// "Terminal" 13.5 pt: the lists and the captions of the summary.
QFont Terminal_Font();
// "ＭＳ ゴシック" 9.75 pt: the file name box and the transfer-file line.
QFont Gothic_Font();
// The dialog font of every other control, 9 pt.
QFont Dialog_Font();

}  // namespace korvend::ui
