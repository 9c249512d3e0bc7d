// ui/cp932.h with Qt's "windows-31j" codec (Qt built with ICU, as Debian's).
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <filesystem>

#include "base/files.h"
#include "ui/cp932.h"

namespace korvend::ui {
namespace {

constexpr const char* kCodec = "windows-31j";

}  // namespace

bool Cp932_Char_Text(std::string_view bytes, QString& out) {
  // Stateless: a lead byte alone is an error, not the start of more to come.
  QStringDecoder decoder(kCodec, QStringConverter::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError() || text.isEmpty()) return false;
  out += text;
  return true;
}

bool Cp932_Char(QStringView ch, std::string& out) {
  QStringEncoder encoder(kCodec);
  const QByteArray bytes = encoder.encode(ch);
  if (encoder.hasError() || bytes.isEmpty()) return false;
  out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

std::string Program_Path_Of(const QString& native_path) {
  const QByteArray bytes = QFile::encodeName(native_path);
  return Program_Path(
      std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

QString Native_Path_Text(const std::string& program_path) {
  const std::string native = Native_Path(program_path).string();
  return QFile::decodeName(QByteArray(native.data(), static_cast<qsizetype>(native.size())));
}

}  // namespace korvend::ui
