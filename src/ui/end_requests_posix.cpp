#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <utility>

#include "app/program.h"
#include "ui/end_requests.h"

namespace korvend::ui {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The pipe's end that the handler writes to; -1 while nobody listens.
volatile sig_atomic_t g_signal_fd = -1;

extern "C" void On_End_Signal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds a request: this one can go.
  if (g_signal_fd >= 0) (void)!::write(g_signal_fd, &byte, 1);
  errno = saved;
}

}  // namespace

struct End_Requests::Impl {
  std::function<void(int)> end;
  int fds[2] = {-1, -1};
  QSocketNotifier* notifier = nullptr;
  struct sigaction before[std::size(kSignals)] = {};
  bool installed[std::size(kSignals)] = {};
};

End_Requests::End_Requests(std::function<void(int)> end, std::function<void(int)> /*end_now*/)
    : d_(std::make_unique<Impl>()) {
  d_->end = std::move(end);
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
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (d_->installed[i]) ::sigaction(kSignals[i], &d_->before[i], nullptr);
  g_signal_fd = -1;
  delete d_->notifier;
  for (int fd : d_->fds)
    if (fd >= 0) ::close(fd);
}

void End_Requests::Ended() {}

}  // namespace korvend::ui
