#include "convert/messages.h"

#include "base/files.h"
#include "base/text.h"

namespace korvend {

std::string Msg_No_Data(const std::string& path) {
  return "■このファイル(" + Path_Text(path) + ")にはデータが記録されていません";
}

std::string Msg_Bad_First_Line(const std::string& path) {
  return "■このファイル(" + Path_Text(path) + ")の先頭データが不正です";
}

std::string Msg_Sheet_In_Use() {
  return "■表計算プログラムで指定されたシートが使われています"
         "シートを閉じてから再度実行して下さい";
}

std::string Msg_Csv_Error(int code) { return "Conv_Csvでエラー" + Num_Text(code); }

std::string Msg_Disk_Full() {
  return "■ディスクの空き容量が不足しています。\n\n"
         "　不要なファイルを削除しディスクの空き容量を増やして下さい";
}

std::string Msg_Text_Cancelled() { return "■テキストデータの変換を中止しました"; }

std::string Msg_Cannot_Read(const std::string& path, const std::string& reason) {
  return "■このファイル(" + Path_Text(path) + ")を読み込めません\n" + reason;
}

std::string Msg_Cannot_Write(const std::string& path, const std::string& reason) {
  return "■このファイル(" + Path_Text(path) + ")に書き込めません\n" + reason;
}

std::string Msg_Title_Prompt() { return "■タイトルを入力して下さい（全角９文字以内）"; }

std::string Msg_Title_Caption() { return "ﾊﾟｿｺﾝﾋﾞｭｰｱ用ﾀｲﾄﾙの入力"; }

}  // namespace korvend
