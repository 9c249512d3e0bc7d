#include "link/qt_idle.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#ifdef _WIN32
#include "link/win_comm_port.h"
#endif

namespace korvend {

void Qt_Idle(int max_ms) {
  if (!QCoreApplication::instance()) return;
#ifdef _WIN32
  // Qt's own wait on Windows knows nothing of the port's pending read: the
  // wait is made here, on the window's messages and the read together.
  QCoreApplication::processEvents();
  Win_Comm_Port::Wait_For_Input(max_ms, true);
  QCoreApplication::processEvents();
#else
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(std::max(max_ms, 0));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
#endif
}

}  // namespace korvend
