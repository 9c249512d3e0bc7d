/*
 * Converts between Qt's UTF-16 text and CP932 bytes one character at a time, and builds the screen
 * texts of messages and paths. To_Cp932, Fits_Cp932, Cp932_Bytes and Fit_Cp932 walk the text
 * through For_Each_Char and ask Cp932_Char about each character, so they agree on what has a CP932
 * form and differ in how they treat one that has none. Message_Screen_Text and Path_Screen_Text
 * build on From_Cp932 for the way back.
 */
#include "ui/cp932.h"

#include <cctype>

#include "base/text.h"

namespace korvend::ui {
namespace {

// The characters of `text` one code point at a time (a surrogate pair is one).
template <typename F>
void For_Each_Char(const QString& text, F&& f) {
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    f(QStringView(text).mid(i, n));
    i += n;
  }
}

// CP932's lead bytes (0x81-0x9F, 0xE0-0xFC) and the trail bytes that may
// follow one (0x40-0x7E, 0x80-0xFC).
bool Lead_Byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool Trail_Byte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// The CP932 bytes of one character; -1 when CP932 has no form for it.
int Char_Bytes(QStringView ch) {
  std::string bytes;
  return Cp932_Char(ch, bytes) ? static_cast<int>(bytes.size()) : -1;
}

}  // namespace

QString Message_Screen_Text(const std::string& bytes) {
  const QString text = From_Cp932(bytes);
  QString out;
  out.reserve(text.size());
  const auto hex = [&](qsizetype at) {
    return at < text.size() && text.at(at).unicode() < 0x80 && std::isxdigit(text.at(at).unicode()) != 0;
  };
  qsizetype i = 0;
  while (i < text.size()) {
    // The character before must not be a letter or digit, so the "U+1234" inside "MENU+1234" is
    // not taken for a code point.
    const bool starts = text.at(i) == QLatin1Char('U') && i + 1 < text.size() &&
                        text.at(i + 1) == QLatin1Char('+') && (i == 0 || !text.at(i - 1).isLetterOrNumber());
    if (!starts) {
      out += text.at(i++);
      continue;
    }
    qsizetype end = i + 2;
    while (end - (i + 2) < 7 && hex(end)) ++end;
    const qsizetype digits = end - (i + 2);
    out += QStringView(text).mid(i, end - i);
    // The count stops at 7, one above the longest form, so that 7 digits are seen as too many
    // instead of being read as their first 6.
    if (digits >= 4 && digits <= 6) {
      bool ok = false;
      const char32_t cp = text.mid(i + 2, digits).toUInt(&ok, 16);
      const QChar::Category category = QChar::category(cp);
      // "U+3042" gains "（あ）" after it, while U+000A, a control character, and U+D800, a surrogate,
      // stay as written.
      const bool shown = ok && cp <= 0x10FFFF && QChar::isPrint(cp) && category != QChar::Other_Surrogate &&
                         category != QChar::Other_PrivateUse && category != QChar::Other_NotAssigned;
      if (shown) out += QStringLiteral("（") + QString::fromUcs4(&cp, 1) + QStringLiteral("）");
    }
    i = end;
  }
  return out;
}

QString From_Cp932(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  const std::string_view all(bytes);
  for (std::size_t i = 0; i < all.size();) {
    // A lead byte without a fitting trail byte is taken alone, so the byte after it, a line break
    // for instance, is still read as its own character.
    const bool pair = Lead_Byte(static_cast<unsigned char>(all[i])) && i + 1 < all.size() &&
                      Trail_Byte(static_cast<unsigned char>(all[i + 1]));
    const std::size_t n = pair ? 2 : 1;
    if (!Cp932_Char_Text(all.substr(i, n), out)) out += QChar(QChar::ReplacementCharacter);
    i += n;
  }
  return out;
}

std::string To_Cp932(const QString& text) {
  std::string out;
  For_Each_Char(text, [&out](QStringView ch) {
    if (!Cp932_Char(ch, out)) out += '?';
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
    // Counts the one '?' that To_Cp932 writes for a character without a form: "Aあ" and an emoji
    // make 1 + 2 + 1 = 4.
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
      // The first character that does not fit ends the result, even if a narrower one follows:
      // "ああA" within 3 bytes gives "あ", not "あA". Characters without a CP932 form are left out and
      // use no bytes.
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
    // Each name is judged by itself, as one path can mix encodings. Splitting at the byte '/'
    // (0x2F) cannot cut a character, since CP932 trail bytes start at 0x40 and UTF-8's multi-byte
    // forms use none below 0x80.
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
