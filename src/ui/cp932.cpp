#include "ui/cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "base/text.h"

namespace korvend::ui {
namespace {

constexpr const char* kCodec = "windows-31j";

// The characters of `text` one code point at a time (a surrogate pair is one).
template <typename F>
void For_Each_Char(const QString& text, F&& f) {
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    f(QStringView(text).mid(i, n));
    i += n;
  }
}

// The CP932 bytes of one character; -1 when CP932 has no form for it.
int Char_Bytes(QStringView ch) {
  QStringEncoder encoder(kCodec);
  const QByteArray bytes = encoder.encode(ch);
  if (encoder.hasError()) return -1;
  return static_cast<int>(bytes.size());
}

}  // namespace

QString From_Cp932(const std::string& bytes) {
  QStringDecoder decoder(kCodec);
  return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string To_Cp932(const QString& text) {
  std::string out;
  For_Each_Char(text, [&out](QStringView ch) {
    QStringEncoder encoder(kCodec);
    const QByteArray bytes = encoder.encode(ch);
    if (encoder.hasError() || bytes.isEmpty()) {
      out += '?';
    } else {
      out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
  });
  return out;
}

bool Fits_Cp932(const QString& text) {
  bool fits = true;
  For_Each_Char(text, [&fits](QStringView ch) {
    if (Char_Bytes(ch) < 0) fits = false;
  });
  return fits;
}

int Cp932_Bytes(const QString& text) {
  int total = 0;
  For_Each_Char(text, [&total](QStringView ch) {
    const int n = Char_Bytes(ch);
    total += n < 0 ? 1 : n;
  });
  return total;
}

QString Fit_Cp932(const QString& text, int max_bytes) {
  QString out;
  int used = 0;
  bool full = false;
  For_Each_Char(text, [&](QStringView ch) {
    if (full) return;
    const int n = Char_Bytes(ch);
    if (n < 0) return;
    if (used + n > max_bytes) {
      full = true;
      return;
    }
    used += n;
    out += ch;
  });
  return out;
}

QString Path_Screen_Text(const std::string& path) {
  QString out;
  std::string_view rest(path);
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (Is_Utf8(part)) {
      out += QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size()));
    } else {
      out += From_Cp932(std::string(part));
    }
    if (slash == std::string_view::npos) return out;
    out += QLatin1Char('/');
    rest.remove_prefix(slash + 1);
  }
}

std::string Path_Of_Screen_Text(const QString& text) {
  // The system's form is UTF-8 on every platform the program runs on (Qt
  // itself takes file names as UTF-8 on Linux).
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace korvend::ui
