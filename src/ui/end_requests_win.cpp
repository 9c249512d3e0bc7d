/*
 * Brings console events and the end of a Windows session to the program's two callbacks. The
 * console handler runs on a thread of its own, so it queues `end` to the application's thread and
 * may then poll g_ended. The session filter runs on the thread that handles the message and calls
 * `end_now` directly. The constructor sets g_end and g_ended before it registers the handler that
 * reads them.
 */
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <utility>

#include "app/program.h"
#include "ui/end_requests.h"

namespace korvend::ui {
namespace {

// How long the console handler waits for the program's end after a close,
// logoff or shutdown (Windows gives it 5 s for a close before it ends the
// process itself).
constexpr DWORD kConsole_End_Wait_Ms = 4000;
constexpr DWORD kConsole_End_Step_Ms = 20;

std::function<void(int)>* g_end = nullptr;
std::atomic<bool> g_ended{false};

BOOL WINAPI On_Console_End(DWORD kind) {
  if (!g_end) return FALSE;
  const int code = Interrupted_Exit_Code(kind == CTRL_C_EVENT ? 2 : 15);  // SIGINT, SIGTERM
  std::function<void(int)>* end = g_end;
  QMetaObject::invokeMethod(
      qApp, [end, code] { (*end)(code); }, Qt::QueuedConnection);
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the process once the handler returns from these events, so the return is held
    // back, for at most 4000 / 20 = 200 sleeps.
    for (DWORD waited = 0; !g_ended.load() && waited < kConsole_End_Wait_Ms; waited += kConsole_End_Step_Ms)
      ::Sleep(kConsole_End_Step_Ms);
  }
  // TRUE stops Windows from going on to its default handler, which would end the process at once.
  return TRUE;
}

// WM_ENDSESSION with wParam TRUE: the session ends once the message is handled.
class Session_End_Filter final : public QAbstractNativeEventFilter {
 public:
  explicit Session_End_Filter(std::function<void(int)> end_now) : end_now_(std::move(end_now)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG") return false;
    const MSG* msg = static_cast<const MSG*>(message);
    // A wParam of FALSE means that the session goes on after all.
    if (msg->message == WM_ENDSESSION && msg->wParam) end_now_(Interrupted_Exit_Code(15));
    return false;
  }

 private:
  std::function<void(int)> end_now_;
};

}  // namespace

struct End_Requests::Impl {
  std::function<void(int)> end;
  Session_End_Filter filter;
  bool handler = false;
  explicit Impl(std::function<void(int)> e, std::function<void(int)> now)
      : end(std::move(e)), filter(std::move(now)) {}
};

End_Requests::End_Requests(std::function<void(int)> end, std::function<void(int)> end_now)
    : d_(std::make_unique<Impl>(std::move(end), std::move(end_now))) {
  g_ended = false;
  g_end = &d_->end;
  d_->handler = ::SetConsoleCtrlHandler(On_Console_End, TRUE) != 0;
  QCoreApplication::instance()->installNativeEventFilter(&d_->filter);
}

End_Requests::~End_Requests() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(&d_->filter);
  // Unregistered before g_end is cleared; setting g_ended last lets a handler that still waits
  // return.
  if (d_->handler) ::SetConsoleCtrlHandler(On_Console_End, FALSE);
  g_end = nullptr;
  g_ended = true;
}

void End_Requests::Ended() { g_ended = true; }

void End_Requests::Watch_Window(const QWidget*) {}

}  // namespace korvend::ui
