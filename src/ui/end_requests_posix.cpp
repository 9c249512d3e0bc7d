/*
 * Carries a signal out of its handler and into the Qt event loop, where `end` may run ordinary
 * code. The handler writes one byte to a pipe, and the notifier on the read end drains the pipe
 * and calls `end`. Both sides meet in g_signal_fd, so it is set before the handlers go in and
 * cleared after the old ones are back. A lost X window reaches the same `end` through a native
 * event filter.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <utility>

#include "app/program.h"
#include "ui/end_requests.h"

#if __has_include(<xcb/xproto.h>)
#include <xcb/xproto.h>
#define KORVEND_XCB 1
#endif

namespace korvend::ui {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The pipe's end that the handler writes to; -1 while nobody listens.
volatile sig_atomic_t g_signal_fd = -1;

extern "C" void On_End_Signal(int signal_number) {
  // The handler can interrupt code between a failed call and its look at errno, so write must
  // leave no trace there.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds a request: this one can go.
  if (g_signal_fd >= 0) (void)!::write(g_signal_fd, &byte, 1);
  errno = saved;
}

// Calls `end` when X says that the native window of `window` was destroyed
// while the widget still has it as its own.
class Window_Watch final : public QAbstractNativeEventFilter {
 public:
  Window_Watch(const QWidget* window, std::function<void(int)>& end) : window_(window), end_(end) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
#ifdef KORVEND_XCB
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client; without it the plain type remains.
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    // internalWinId, unlike winId, does not create a native window when the widget has none.
    if (window_ && !lost_ && destroyed->window == window_->internalWinId()) {
      // No more than once: the end takes its time in the loops it leaves.
      lost_ = true;
      end_(kExit_Window_Lost);
    }
#else
    (void)type;
    (void)message;
#endif
    return false;
  }

 private:
  QPointer<const QWidget> window_;
  std::function<void(int)>& end_;
  bool lost_ = false;
};

}  // namespace

struct End_Requests::Impl {
  // Declared before `watch`, which keeps a reference to it, so that it is destroyed later.
  std::function<void(int)> end;
  std::unique_ptr<Window_Watch> watch;
  int fds[2] = {-1, -1};
  QSocketNotifier* notifier = nullptr;
  struct sigaction before[std::size(kSignals)] = {};
  bool installed[std::size(kSignals)] = {};
};

End_Requests::End_Requests(std::function<void(int)> end, std::function<void(int)> /*end_now*/)
    : d_(std::make_unique<Impl>()) {
  d_->end = std::move(end);
  // Without a pipe no handler is installed and the signals keep their earlier action; Watch_Window
  // still works, as `end` is already stored.
  if (::pipe(d_->fds) != 0) return;
  for (int fd : d_->fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  Impl* d = d_.get();
  d->notifier = new QSocketNotifier(d->fds[0], QSocketNotifier::Read, qApp);
  QObject::connect(d->notifier, &QSocketNotifier::activated, d->notifier, [d] {
    unsigned char byte = 0;
    int first = 0;
    // Empties the pipe, so signals that arrive together make one call: with bytes 2 and 15
    // waiting, `end` gets the code for 2. The read end does not block, which is what ends this
    // loop.
    while (::read(d->fds[0], &byte, 1) == 1)
      if (first == 0) first = byte;
    if (first != 0) d->end(Interrupted_Exit_Code(first));
  });
  g_signal_fd = d->fds[1];
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action = {};
    action.sa_handler = On_End_Signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    d->installed[i] = ::sigaction(kSignals[i], &action, &d->before[i]) == 0;
  }
}

End_Requests::~End_Requests() {
  if (d_->watch && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(d_->watch.get());
  // Old handlers first, then the descriptor, then the pipe: a handler still in place could
  // otherwise write to a closed or reused descriptor.
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (d_->installed[i]) ::sigaction(kSignals[i], &d_->before[i], nullptr);
  g_signal_fd = -1;
  delete d_->notifier;
  for (int fd : d_->fds)
    if (fd >= 0) ::close(fd);
}

void End_Requests::Ended() {}

void End_Requests::Watch_Window(const QWidget* window) {
  if (d_->watch) QCoreApplication::instance()->removeNativeEventFilter(d_->watch.get());
  d_->watch = std::make_unique<Window_Watch>(window, d_->end);
  QCoreApplication::instance()->installNativeEventFilter(d_->watch.get());
}

}  // namespace korvend::ui
