// The hand-over over Qt's local sockets (instance_link.h).
#include "ui/instance_link.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

namespace korvend::ui {
namespace {

// The decimal length after this head, closed by a line feed, says where the path ends, so the path
// may itself contain line feeds.
const QByteArray kOpen_Head = QByteArrayLiteral("KORVEND OPEN ");
const QByteArray kShow_Line = QByteArrayLiteral("KORVEND SHOW\n");
const QByteArray kAnswer = QByteArrayLiteral("OK\n");

enum class Parse { Incomplete, Open, Show, Bad };

// What `buffer` holds so far; the path of a complete "OPEN" in `file`.
Parse Parse_Request(const QByteArray& buffer, std::string& file) {
  // The limit covers the head line and the path together. The server peeks at one byte more than
  // the limit, so a longer request shows here as 65537 bytes.
  if (buffer.size() > kMax_Request_Bytes) return Parse::Bad;
  const qsizetype end = buffer.indexOf('\n');
  if (end < 0) {
    // A start that can still become a request waits for more.
    const bool open_start = kOpen_Head.startsWith(buffer.left(kOpen_Head.size()));
    // "KORVEND S" waits for more, "KORVEND X" is refused at once. Past the 13 bytes of the head,
    // the digits are not checked until the line feed is there.
    return open_start || kShow_Line.startsWith(buffer) ? Parse::Incomplete : Parse::Bad;
  }
  const QByteArray line = buffer.left(end + 1);
  if (line == kShow_Line) return buffer.size() == line.size() ? Parse::Show : Parse::Bad;
  if (!line.startsWith(kOpen_Head)) return Parse::Bad;
  bool number = false;
  // The final 1 drops the line feed: "KORVEND OPEN 5" with its line feed is 15 bytes, and 15 - 13
  // - 1 leaves the one digit.
  const QByteArray digits = line.mid(kOpen_Head.size(), line.size() - kOpen_Head.size() - 1);
  const qsizetype length = digits.toLongLong(&number);
  // toLongLong accepts a sign, so "+5" needs a test of its own.
  if (!number || length <= 0 || length > kMax_Request_Bytes || digits.startsWith('+') ||
      digits.startsWith('-'))
    return Parse::Bad;
  // The count must match exactly: with 5 announced, 4 bytes wait for more and 6 are refused.
  const qsizetype have = buffer.size() - line.size();
  if (have < length) return Parse::Incomplete;
  if (have > length) return Parse::Bad;
  file = buffer.mid(line.size()).toStdString();
  return Parse::Open;
}

}  // namespace

// Works through the socket's blocking calls, so it needs no running event loop.
bool Hand_To_Running_Instance(const QString& name, const std::optional<std::string>& file,
                              std::chrono::milliseconds wait) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(static_cast<int>(wait.count()))) return false;
  QByteArray request;
  if (file) {
    request = kOpen_Head + QByteArray::number(static_cast<qsizetype>(file->size())) + '\n' +
              QByteArray::fromStdString(*file);
  } else {
    request = kShow_Line;
  }
  if (request.size() > kMax_Request_Bytes + 64) return false;
  socket.write(request);
  const QDeadlineTimer writing(wait);
  // One wait may write only a part, so the loop runs against a single deadline for the whole
  // request.
  while (socket.bytesToWrite() > 0) {
    if (writing.hasExpired() || !socket.waitForBytesWritten(static_cast<int>(writing.remainingTime())))
      return false;
  }
  QByteArray answer;
  const QDeadlineTimer answering(wait);
  while (!answer.contains('\n')) {
    if (answering.hasExpired()) return false;
    // Bytes already received are taken first, since waitForReadyRead would wait for new ones.
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(answering.remainingTime())))
      return false;
    answer += socket.readAll();
  }
  return answer == kAnswer;
}

struct Instance_Server::Impl {
  Impl(const QString& server_name, Handler request_handler)
      : name(server_name), handler(std::move(request_handler)) {}
  QString name;
  Handler handler;
  QLocalServer server;
};

Instance_Server::Instance_Server(const QString& name, Handler handler, QObject* parent)
    : QObject(parent), impl_(new Impl(name, std::move(handler))) {
  connect(&impl_->server, &QLocalServer::newConnection, this, [this] {
    // One signal can stand for several waiting connections.
    while (QLocalSocket* socket = impl_->server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        // What came so far stays on the socket until the request is whole.
        const QByteArray buffer = socket->peek(kMax_Request_Bytes + 1);
        std::string file;
        const Parse parsed = Parse_Request(buffer, file);
        if (parsed == Parse::Incomplete) return;
        // Taken off the socket before the handler runs, so that a later readyRead does not parse
        // the same request again.
        socket->readAll();
        if (parsed == Parse::Bad) {
          socket->disconnectFromServer();
          return;
        }
        // The answer follows only when the handler returns, so its running time counts against the
        // other side's wait.
        impl_->handler(parsed == Parse::Open ? std::optional<std::string>(file) : std::nullopt);
        socket->write(kAnswer);
        socket->flush();
        socket->disconnectFromServer();
      });
    }
  });
}

Instance_Server::~Instance_Server() { delete impl_; }

bool Instance_Server::Listen() {
  impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
  // On Unix a program that died leaves its socket file behind, and listen would fail on the name.
  QLocalServer::removeServer(impl_->name);
  return impl_->server.listen(impl_->name);
}

bool Instance_Server::Listening() const { return impl_->server.isListening(); }

}  // namespace korvend::ui
