// The server name of a work folder's instance (instance_link.h).
#include <QCryptographicHash>
#include <QDir>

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
  return QStringLiteral("korvend-") + QString::fromLatin1(hash.toHex().left(16));
}

}  // namespace korvend::ui
