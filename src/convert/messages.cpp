/*
 * Builds the Japanese texts that the conversions show, and shows none of them itself: each
 * function returns a new string, which its caller passes on to the host or uses as a caption or
 * reason. Paths go in through Path_Text, and most counts through Num_Digits. Longer messages are
 * put together from shorter ones, as the limit messages are from the error code's text and a
 * count. No state is kept between calls, so the order of calls does not matter.
 */
#include "convert/messages.h"

#include "base/files.h"
#include "base/text.h"
#include "convert/csv_conv.h"

namespace korvend {
namespace {

// Upper-case hexadecimal digits, at least `digits` of them.
std::string Hex(std::uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Digits are taken from the low end and put in front. The loop runs until the value is used up
  // and the minimum width is reached, so short values get leading zeros and long ones are not cut:
  // with 4 digits, 0xA9 gives "00A9" and 0x1F600 gives "1F600".
  for (; value != 0 || digits > 0; value >>= 4, --digits) text.insert(text.begin(), kDigits[value & 0xF]);
  return text;
}

// A file of either kind with no data: the same text for both, so far.
std::string No_Data_Message(const std::string& path) {
  return "■このファイル(" + Path_Text(path) + ")にはデータが記録されていません";
}

}  // namespace

std::string Empty_Csv_Message(const std::string& path) { return No_Data_Message(path); }

std::string Empty_Text_Message(const std::string& path) { return No_Data_Message(path); }

std::string Empty_Sheet_Message(const std::string& path) {
  return "■このファイル(" + Path_Text(path) + ")の選んだシートにはデータがありません";
}

std::string Bad_First_Line_Message(const std::string& path) {
  return "■このファイル(" + Path_Text(path) + ")の先頭データが不正です";
}

std::string Sheet_In_Use_Message() {
  return "■表計算プログラムで指定されたシートが使われています"
         "シートを閉じてから再度実行して下さい";
}

std::string Csv_Error_Message(int code) { return "Conv_Csvでエラー" + Num_Text(code); }

std::string Too_Many_Lines_Text(std::int64_t lines) {
  return Num_Digits(lines) + " 行あります（最大 " + Num_Digits(kMax_Csv_Count) + " 行）";
}

std::string Too_Many_Columns_Text(std::int64_t columns) {
  return Num_Digits(columns) + " 列あります（最大 " + Num_Digits(kMax_Csv_Count) + " 列）";
}

std::string Too_Many_Lines_Message(std::int64_t lines) {
  return Csv_Error_Message(static_cast<int>(Csv_Error::Too_Many_Lines)) + "\n" + Too_Many_Lines_Text(lines);
}

std::string Too_Many_Columns_Message(std::int64_t columns) {
  // The number shown is the enumerator's own value, so renumbering Csv_Error changes what users
  // see.
  return Csv_Error_Message(static_cast<int>(Csv_Error::Too_Many_Columns)) + "\n" +
         Too_Many_Columns_Text(columns);
}

std::string Disk_Full_Message() {
  return "■ディスクの空き容量が不足しています。\n\n"
         "　不要なファイルを削除しディスクの空き容量を増やして下さい";
}

std::string Source_Changed_Message(const std::string& path) {
  return "■変換中にこのファイル(" + Path_Text(path) + ")が変更されました\n"
         "　変更が済んでから再度実行して下さい";
}

std::string Text_Cancelled_Message() { return "■テキストデータの変換を中止しました"; }

std::string Cannot_Read_Message(const std::string& path, const std::string& reason) {
  return "■このファイル(" + Path_Text(path) + ")を読み込めません\n" + reason;
}

std::string Cannot_Write_Message(const std::string& path, const std::string& reason) {
  return "■このファイル(" + Path_Text(path) + ")に書き込めません\n" + reason;
}

std::string Work_Dir_Write_Message(const std::string& dir, const std::string& reason) {
  return "■作業フォルダ(" + Path_Text(dir) + ")に書き込めません\n" + reason;
}

std::string Title_Prompt_Text() { return "■タイトルを入力して下さい（全角９文字以内）"; }

std::string Title_Caption_Text() { return "ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力"; }

std::string Phase_Text(int phase) { return "変換ﾌｪｰｽﾞ" + std::to_string(phase); }

std::string Line_Ends_Text() { return "改行処理中"; }

std::string Encoding_Text(Text_Encoding encoding) {
  // There is no default label, so a compiler that checks enum switches can point out an enumerator
  // without a case.
  switch (encoding) {
    case Text_Encoding::Shift_Jis:
      return {};
    case Text_Encoding::Utf8:
    case Text_Encoding::Utf8_Bom:
      return "UTF-8 → シフトJIS";
    case Text_Encoding::Utf16_Le:
      return "UTF-16LE → シフトJIS";
    case Text_Encoding::Utf16_Be:
      return "UTF-16BE → シフトJIS";
    case Text_Encoding::Euc_Jp:
      return "EUC-JP → シフトJIS";
  }
  // Reached only by a value that matches no case; without it the function would end without
  // returning a string.
  return {};
}

std::string Replaced_Message(const Replacements& replaced) {
  std::string text = "■シフトJISにない文字 " + Num_Digits(replaced.count) + " 文字を〓に置き換えました\n最初は " +
                     Num_Digits(replaced.first_line) + " 行目の";
  // first_char holds a raw byte when first_broken is set and a code point otherwise, hence the two
  // widths: 0xFF gives "FF", 0x2460 gives "U+2460".
  if (replaced.first_broken) {
    text += "不正なバイト " + Hex(replaced.first_char, 2);
  } else {
    text += "文字 U+" + Hex(replaced.first_char, 4);
  }
  text += " です";
  // Rows count from 1 here, as 0 means that the place in the table is not known. Only the row is
  // tested, so the column must be set along with it.
  if (replaced.first_row > 0)
    text += "\n送る表では " + Num_Digits(replaced.first_row) + " 行目の " +
            Num_Digits(replaced.first_column) + " 列目です";
  return text;
}

std::string Nul_Bytes_Message(std::int64_t count) {
  return "■シフトJISとして読んだファイルにNULバイトが " + Num_Digits(count) +
         " 個あります\nUTF-16のファイルではありませんか（プレビューで読み方を選べます）";
}

std::string Source_Notice(const Source_Encoding& judged) {
  // At most one notice comes back, and replacements win. They must already be in `judged`:
  // Prep_Send_File stores the decoder's result there before it calls this.
  if (judged.replaced.count > 0) return Replaced_Message(judged.replaced);
  // The NUL text says that the file was read as Shift-JIS, which would be untrue of a converted
  // source.
  if (!judged.Converted() && judged.nul_bytes > 0) return Nul_Bytes_Message(judged.nul_bytes);
  return {};
}

std::string Line_Breaks_Message(std::int64_t count) {
  return "■セルの中の改行 " + Num_Digits(count) + " 個を空白にして送ります";
}

std::string Uncached_Formulas_Message(std::int64_t count) {
  return "■計算結果が保存されていない数式 " + Num_Digits(count) +
         " 個を空のセルとして送ります\n表計算プログラムで保存し直すと値が送れます";
}

std::string Cut_Short_Text() { return "行末がありません（ファイルが途中で切れています）"; }

std::string Unclosed_Quote_Text() { return "引用符で始まる値に閉じる引用符がありません"; }

std::string First_Not_F_Text(const std::string& found) { return "最初のレコードが\"F\"ではなく" + found + "です"; }

std::string F_Field_Count_Text(long long count) { return "\"F\"レコードの項目が6つではなく" + Num_Digits(count) + "つです"; }

// `found` goes in without added quotes because it brings its own; that lets Empty_Line_Text fit
// the same sentence.
std::string Second_Not_W_Text(const std::string& found) { return "2番目のレコードが\"W\"ではなく" + found + "です"; }

std::string Width_Not_Number_Text(long long position) {
  // The position is printed as given, so it must count from 1 to suit the ordinal wording.
  return "\"W\"レコードの" + Num_Digits(position) + "番目の幅が数字ではありません";
}

std::string No_Widths_Text() { return "\"W\"レコードに列の幅がありません"; }

std::string Out_Of_Place_Text(std::string_view wanted, const std::string& found) {
  // Unlike `found`, `wanted` is the bare type and gets its quotes here. It is copied into a
  // std::string so that + can join it.
  return "\"" + std::string(wanted) + "\"レコードがあるべき所に" + found + "があります";
}

std::string Too_Many_Values_Text(const std::string& type, long long values, long long columns) {
  return "\"" + type + "\"レコードの値が" + Num_Digits(values) + "個あり、列の数" + Num_Digits(columns) + "を超えています";
}

std::string No_F_Record_Text() { return "\"F\"レコードがありません"; }

std::string No_W_Record_Text() { return "\"W\"レコードがありません"; }

std::string No_D_Record_Text() { return "最後の\"A\"レコードに続く\"D\"レコードがありません"; }

std::string Empty_Line_Text() { return "空行"; }

}  // namespace korvend
