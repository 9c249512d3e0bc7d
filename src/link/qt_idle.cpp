#include "link/qt_idle.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace korvend {

void Qt_Idle(int max_ms) {
  if (!QCoreApplication::instance()) return;
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(std::max(max_ms, 0));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace korvend
