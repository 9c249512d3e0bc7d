#include "link/qt_idle.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#ifdef _WIN32
#include "link/win_comm_port.h"
#else
#include "link/posix_comm_port.h"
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
  // The open ports' devices wake Qt's wait for the time of this one wait:
  // bytes that arrive, and room on a line with output queued.
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  for (const Posix_Comm_Port::Port_Wait& wait : Posix_Comm_Port::Waits()) {
    if (wait.read) notifiers.push_back(std::make_unique<QSocketNotifier>(wait.fd, QSocketNotifier::Read));
    if (wait.write) notifiers.push_back(std::make_unique<QSocketNotifier>(wait.fd, QSocketNotifier::Write));
  }
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(std::max(max_ms, 0));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  notifiers.clear();
  Posix_Comm_Port::Take_Arrived();
#endif
}

}  // namespace korvend
