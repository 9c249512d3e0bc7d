// ui/cp932.h with Qt's "windows-31j" codec (Qt built with ICU, as Debian's).
#include <QStringDecoder>
#include <QStringEncoder>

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

}  // namespace korvend::ui
