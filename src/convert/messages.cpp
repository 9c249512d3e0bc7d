#include "convert/messages.h"

#include "base/files.h"
#include "base/text.h"

namespace korvend {

std::string No_Data_Message(const std::string& path) {
  return "■このファイル(" + Path_Text(path) + ")にはデータが記録されていません";
}

std::string Bad_First_Line_Message(const std::string& path) {
  return "■このファイル(" + Path_Text(path) + ")の先頭データが不正です";
}

std::string Sheet_In_Use_Message() {
  return "■表計算プログラムで指定されたシートが使われています"
         "シートを閉じてから再度実行して下さい";
}

std::string Csv_Error_Message(int code) { return "Conv_Csvでエラー" + Num_Text(code); }

std::string Disk_Full_Message() {
  return "■ディスクの空き容量が不足しています。\n\n"
         "　不要なファイルを削除しディスクの空き容量を増やして下さい";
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

}  // namespace korvend
