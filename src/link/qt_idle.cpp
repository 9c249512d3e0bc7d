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
  // Bytes that woke it are the transfer's to read first: the window's
  // events wait for the transfer's next turn to let them run.
  QCoreApplication::processEvents();
  if (!Win_Comm_Port::Wait_For_Input(max_ms, true)) QCoreApplication::processEvents();
#else
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(std::max(max_ms, 0));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
#endif
}

}  // namespace korvend
