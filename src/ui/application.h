// The Qt application as the program runs it.
#pragma once

#include <QApplication>

namespace korvend::ui {

// Sets up the running application: the Fusion style; an event loop that
// ends only by the program's own paths (close button, close box, ...), not
// when the last window closes; and Qt's own texts (the buttons of the
// message boxes, the file dialog, the input box) in Japanese, from Qt's
// translation qtbase_ja in Qt's translations directory or in a
// "translations" directory beside the program. Returns false when that
// translation is not found; the program then shows Qt's English texts.
bool Set_Up_Application(QApplication& app);

}  // namespace korvend::ui
