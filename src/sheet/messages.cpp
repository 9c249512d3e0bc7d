#include "sheet/messages.h"

#include "base/files.h"
#include "base/text.h"
#include "convert/encoding.h"

namespace korvend {

std::string Workbook_Error_Message(Sheet_Error error, const std::string& path) {
  const std::string book = "■このブック(" + Path_Text(path) + ")";
  switch (error) {
    case Sheet_Error::None:
    case Sheet_Error::Cannot_Open:
      return "■このファイル(" + Path_Text(path) + ")を開けません";
    case Sheet_Error::Encrypted:
      return book + "はパスワードで保護されています\n保護を外して保存してから送って下さい";
    case Sheet_Error::Corrupt:
      return book + "は壊れているか途中で切れているため読み込めません";
    case Sheet_Error::Too_Large:
      return book + "は展開すると大きすぎるため読み込みません\n（1つの部分は256MBまで、圧縮率は200倍まで）";
    case Sheet_Error::Entities:
      return book + "のXMLに文書型宣言やエンティティ宣言があるため読み込みません";
    case Sheet_Error::No_Sheets:
      return book + "にはシートがありません";
    case Sheet_Error::Xls_Unreadable:
      return book + "はExcel 97-2003形式として読み込めません";
    case Sheet_Error::Too_Many_Strings:
      return book + "は文字列が多すぎるため読み込みません（64MBまで）";
  }
  return book + "を読み込めません";
}

std::string Unknown_Sheet_Message(const std::string& wanted, const std::string& path, std::size_t count) {
  return "■シート「" + Sheet_Name_Text(wanted) + "」はこのブック(" + Path_Text(path) + ")にありません\n" +
         "シートの名前か、1から" + Num_Digits(static_cast<std::int64_t>(count)) + "までの番号を指定して下さい";
}

std::string Sheet_Name_Text(const std::string& utf8) {
  Source_Encoding utf8_source;
  utf8_source.encoding = Text_Encoding::Utf8;
  return To_Cp932(utf8, utf8_source);
}

}  // namespace korvend
