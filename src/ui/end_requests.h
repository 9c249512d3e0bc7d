// The system's requests that the program end, brought into the window's
// event loop, and the window's open boxes closed for such an end.
//
// One file per system, chosen by the build:
// - end_requests_posix.cpp: SIGINT, SIGTERM and SIGHUP. Their handler does
//   nothing but write the signal's number to a pipe of the process's own; a
//   QSocketNotifier on the pipe's other end calls `end` on the window's
//   thread with Interrupted_Exit_Code of the signal (app/program.h).
// - end_requests_win.cpp: the console's Ctrl+C (130), its Ctrl+Break, its
//   window closed, the user's logoff and the shutdown (143), through
//   SetConsoleCtrlHandler; its handler runs on a thread of its own, posts
//   `end` to the window's thread and, for the ends after which Windows ends
//   the process anyway, waits until Ended() (at most a few seconds). The
//   session's end (WM_ENDSESSION, through a native event filter) calls
//   `end_now` on the window's thread at once: Windows may end the process as
//   soon as the message is handled.
// A lost window (Watch_Window) comes the same way as a request.
// Nothing of it fails loudly: a request that cannot be caught keeps the
// system's default action.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace korvend::ui {

class End_Requests {
 public:
  // `end` and `end_now` take the exit code that the end should have.
  End_Requests(std::function<void(int)> end, std::function<void(int)> end_now);
  // The system's default actions are back.
  ~End_Requests();
  End_Requests(const End_Requests&) = delete;
  End_Requests& operator=(const End_Requests&) = delete;

  // The program has ended: a waiting console handler may return.
  void Ended();

  // `window`'s native window destroyed by another program, as X lets any
  // client do: `end` is called with kExit_Window_Lost. A native window that
  // Qt itself replaces is not taken for lost: the one destroyed must still
  // be the widget's own when X tells of it. On X11 alone (an xcb native
  // event filter); elsewhere nothing happens, since Windows lets no other
  // program destroy the program's window.
  void Watch_Window(const QWidget* window);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// Rejects every dialog that is open (message boxes, the file dialog, the
// input boxes), so that the loops that wait in them return.
void Close_Open_Boxes();

}  // namespace korvend::ui
