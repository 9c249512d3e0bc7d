// A second start hands its file to the instance that already runs on the
// same work folder.
//
// How it works. The instance that holds a work folder's lock (app/program.h)
// listens on a local server (a Unix socket in a directory of the user's
// own, os::Private_Socket_Dir, a named pipe on Windows) whose name is made
// from the folder's path and the user (Instance_Server_Name), so two
// folders, or two users, never meet, and no other user can put a server in
// its place. A second
// interactive start finds the lock held and connects to it
// (Hand_To_Running_Instance): it writes one request, the file it was started
// with or nothing, and waits for the answer "OK", which the first instance
// gives once it has handled the request (taken the file, when it could, and
// come to the front). Every wait of the second start is bounded
// (kHand_Over_Wait each for the connection, the writing and the answer): a
// first instance that does not answer in time counts as not reached, and
// the second start says that the folder is in use, as without a server.
//
// The request, in bytes: "KORVEND OPEN <n>\n" and the n bytes of the path
// (the system's form, base/platform.h; a name may hold any byte), or
// "KORVEND SHOW\n". The answer: "OK\n". A request longer than
// kMax_Request_Bytes, or one that is no such request, is dropped unanswered.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace korvend::ui {

inline constexpr std::chrono::milliseconds kHand_Over_Wait{2000};
inline constexpr int kMax_Request_Bytes = 64 * 1024;
// A Unix socket's path must fit its address (108 bytes on Linux, with the NUL).
inline constexpr std::size_t kMax_Socket_Path = 100;

// The server name of the instance that holds `work_dir` (the system's form),
// for this user: "korvend-" and 16 hex digits of a hash of both, as a path
// in os::Private_Socket_Dir where there is one and the path fits a socket
// (kMax_Socket_Path).
QString Instance_Server_Name(const std::string& work_dir);

// The second start: passes `file` (nothing: only come to the front) to the
// server `name`. True when the server answered; false when there is none, it
// did not answer within `wait` at each step, or the connection failed.
bool Hand_To_Running_Instance(const QString& name, const std::optional<std::string>& file,
                              std::chrono::milliseconds wait = kHand_Over_Wait);

// The first instance's server. Each request calls `handler` with the file
// (nothing for "SHOW") on the window's thread, then answers "OK".
class Instance_Server : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const std::optional<std::string>& file)>;
  Instance_Server(const QString& name, Handler handler, QObject* parent = nullptr);
  ~Instance_Server() override;

  // Listens on `name`, taking the place of a server left behind by a
  // program that died (the caller holds the folder's lock, so no live
  // instance owns it). False when the system refused the server.
  bool Listen();
  bool Listening() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace korvend::ui
