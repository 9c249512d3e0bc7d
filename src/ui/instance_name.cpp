// The server name of a work folder's instance (instance_link.h).
#include <QCryptographicHash>
#include <QDir>

#include "base/platform.h"
#include "ui/instance_link.h"

namespace korvend::ui {

QString Instance_Server_Name(const std::string& work_dir) {
  // The user by name and by home folder: either alone may be unset.
  QByteArray key = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME")).toUtf8();
  key += '\0';
  key += QDir::homePath().toUtf8();
  key += '\0';
  key += QByteArray::fromStdString(work_dir);
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
  const QString name = QStringLiteral("korvend-") + QString::fromLatin1(hash.toHex().left(16));
  // In a directory of this user's alone, so that no other user can stand in
  // for the first instance; Qt's own place (the shared temporary folder)
  // only where there is none, or its path would not fit a socket's address.
  const std::optional<std::string> dir = os::Private_Socket_Dir();
  if (!dir) return name;
  const std::string path = *dir + "/" + name.toStdString();
  return path.size() < kMax_Socket_Path ? QString::fromStdString(path) : name;
}

}  // namespace korvend::ui
