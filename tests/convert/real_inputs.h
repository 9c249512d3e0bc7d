// Test inputs like the files our users have, with the reading each needs:
// LibreOffice's and Excel's CSV files, Notepad-style texts, sensor and
// server logs, old Japanese files from Windows and Unix. Each is small, as
// such a file's start is, but for a few long ones. The judgement's tests
// and the corpus test read them; bench_judge prints the hit rates of the
// judgement and of other readers (vim, uchardet) over them.
//
// This file's narrow literals are CP932 (Shift-JIS); the UTF-8 and UTF-16
// forms are made from u8"" and u"" literals, the EUC-JP forms from the
// Shift-JIS ones by the JIS arithmetic (Euc_Of_Sjis).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/encodings.h"

namespace korvend::test {

inline std::string U8_Bytes(std::u8string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

inline std::string U16_Bytes(std::u16string_view text, bool big, bool mark) {
  std::string bytes;
  const auto put = [&](char16_t unit) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    bytes += big ? hi : lo;
    bytes += big ? lo : hi;
  };
  if (mark) put(0xFEFF);
  for (char16_t unit : text) put(unit);
  return bytes;
}

// The EUC-JP form of Shift-JIS text of JIS X 0208 characters and half-width
// kana: a double-byte character through its JIS row and cell, a half-width
// kana after 8E. Bytes outside those pass as they are.
inline std::string Euc_Of_Sjis(std::string_view sjis) {
  std::string out;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const unsigned c = static_cast<unsigned char>(sjis[i]);
    if (c >= 0xA1 && c <= 0xDF) {
      out += '\x8E';
      out += static_cast<char>(c);
    } else if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) && i + 1 < sjis.size()) {
      const unsigned t = static_cast<unsigned char>(sjis[++i]);
      unsigned row = (c <= 0x9F ? c - 0x70 : c - 0xB0) * 2;
      unsigned cell;
      if (t >= 0x9F) {
        cell = t - 0x7E;
      } else {
        --row;
        cell = t - (t >= 0x80 ? 0x20 : 0x1F);
      }
      out += static_cast<char>(row - 0x20 + 0xA0);
      out += static_cast<char>(cell - 0x20 + 0xA0);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Real_Input {
  const char* name;
  std::string bytes;
  Text_Encoding reading;  // what it must be read as (ASCII: Shift_Jis, byte for byte)
};

inline std::string Repeat_Lines(std::string_view line, int times, std::string_view end = "\n") {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(line).append(end);
  return out;
}

inline std::vector<Real_Input> Real_Inputs() {
  using T = Text_Encoding;
  // A sensor log of 1 000 lines (54 KB): time stamps, degrees, tolerances.
  std::string sensor_log;
  for (int i = 0; i < 1000; ++i)
    sensor_log += "2024-03-" + std::to_string(10 + i % 20) + " 12:" + std::to_string(10 + i % 50) + ":00 " +
                  U8_Bytes(u8"probe-7 23.5°C ±0.2 rh 41%") + "\n";
  const std::string sjis_prose =
      "吾輩は猫である。名前はまだ無い。\r\nどこで生れたかとんと見当がつかぬ。\r\n"
      "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\r\n";
  const std::string sjis_table = "品名,数量,単価,産地\r\nりんご,3,120,青森\r\nみかん,10,45,愛媛\r\n";
  const std::string sjis_kanji = "東京都,大阪府,京都府,北海道\r\n";
  return {
      // Latin letters and symbols in UTF-8 without a mark.
      {"sensor line, degrees and plus-minus", U8_Bytes(u8"t=12:00 23.5°C ±0.2\n"), T::Utf8},
      {"sensor log, 1 000 lines", sensor_log, T::Utf8},
      {"names with umlauts and accents", U8_Bytes(u8"Name,Ort\nMüller,José\nÅsa,Łódź\n"), T::Utf8},
      {"street with sharp s", U8_Bytes(u8"Hauptstraße 5, Köln\n"), T::Utf8},
      {"naive cafe with diaereses and accents", U8_Bytes(u8"naïve café\n"), T::Utf8},
      {"copyright sign", U8_Bytes(u8"© 2024 Example GmbH\n"), T::Utf8},
      {"section and pilcrow signs", U8_Bytes(u8"§3 ¶2"), T::Utf8},
      {"Greek letters", U8_Bytes(u8"αβγ"), T::Utf8},
      {"Cyrillic", U8_Bytes(u8"Привет, мир\n"), T::Utf8},
      {"Romanian s-comma", U8_Bytes(u8"Iași,România\n"), T::Utf8},
      {"price in euro", U8_Bytes(u8"Preis,12,50 €\n"), T::Utf8},
      {"emoji in a note", U8_Bytes(u8"memo,done \U0001F44D\n"), T::Utf8},
      {"decomposed accent (macOS)", U8_Bytes(u8"Cafe\u0301,Zu\u0308rich\n"), T::Utf8},
      // Japanese in UTF-8.
      {"UTF-8 Japanese CSV", U8_Bytes(u8"品名,数量\nりんご,3\nみかん,10\n"), T::Utf8},
      {"UTF-8 Japanese prose", U8_Bytes(u8"吾輩は猫である。名前はまだ無い。\n"), T::Utf8},
      {"UTF-8 half-width kana", U8_Bytes(u8"ｶﾀｶﾅ,ﾃﾞｰﾀ\n"), T::Utf8},
      {"UTF-8 with mark (Excel)", U8_Bytes(u8"\uFEFF品名,数量\r\nりんご,3\r\n"), T::Utf8_Bom},
      // UTF-16.
      {"UTF-16 LE without mark", U16_Bytes(u"品名,数量\r\nりんご,3\r\n", false, false), T::Utf16_Le},
      {"UTF-16 BE without mark", U16_Bytes(u"name,qty\napple,3\n", true, false), T::Utf16_Be},
      {"UTF-16 LE with mark (Notepad)", U16_Bytes(u"メモ\r\n", false, true), T::Utf16_Le},
      // Shift-JIS, as Windows wrote it.
      {"Shift-JIS CSV", sjis_table, T::Shift_Jis},
      {"Shift-JIS prose", sjis_prose, T::Shift_Jis},
      {"Shift-JIS 0x5C trail bytes", "表示,ソフト,能力\r\n", T::Shift_Jis},
      {"Shift-JIS half-width kana", "ｶﾀｶﾅ ﾃﾞｰﾀ ｿﾌﾄ\r\n", T::Shift_Jis},
      {"Shift-JIS neko, two half-width kana alone", "ﾈｺ", T::Shift_Jis},
      {"Shift-JIS deeta, four half-width kana alone", "ﾃﾞｰﾀ", T::Shift_Jis},
      {"Shift-JIS IBM kanji", "髙橋,﨑\r\n", T::Shift_Jis},
      {"Shift-JIS kanji only", sjis_kanji, T::Shift_Jis},
      // EUC-JP, as Unix wrote it.
      {"EUC-JP prose", Euc_Of_Sjis(sjis_prose), T::Euc_Jp},
      {"EUC-JP CSV", Euc_Of_Sjis(sjis_table), T::Euc_Jp},
      {"EUC-JP kanji only", Euc_Of_Sjis(sjis_kanji), T::Euc_Jp},
      {"EUC-JP half-width kana", Euc_Of_Sjis("ｶﾀｶﾅ,ﾃﾞｰﾀ\n"), T::Euc_Jp},
      {"EUC-JP long log", Repeat_Lines(Euc_Of_Sjis("2024/03/10 12:00 ログイン成功 ユーザー田中"), 200), T::Euc_Jp},
      // ASCII: every reading gives the same bytes.
      {"ASCII CSV", "id,name\n1,apple\n", T::Shift_Jis},
  };
}

}  // namespace korvend::test
