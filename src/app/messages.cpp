/*
 * Builds the Japanese texts that the program shows: error messages, dialog captions and prompts,
 * file filters, and the lines on a transfer's progress and result. Each function returns a new
 * string and keeps no state, so they can be called in any order. Values are put in as parameters;
 * most paths go through Path_Text and numbers through Num_Text or Num_Digits before they are
 * joined to the fixed wording.
 */
#include "app/messages.h"

#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "sheet/messages.h"

namespace korvend {

std::string No_File_Switch_Message() {
  return "■送信するファイル名が指定されていません\n送信プログラムを終了します";
}

std::string No_Such_File_Message() { return "■指定されたファイルが存在しません\n送信プログラムを終了します"; }

std::string Not_A_File_Message() {
  return "■指定されたファイルは通常のファイルではありません\n送信プログラムを終了します";
}

std::string Open_File_Missing_Message(const std::string& path) {
  return "■ファイル(" + Path_Text(path) + ")が見つかりません";
}

std::string Work_Dir_In_Use_Message(const std::string& app_dir) {
  return "■別のKorvendがこのフォルダを使っています\n" + Path_Text(app_dir) +
         "\nそちらを終了してから再度実行して下さい";
}

std::string Env_Read_Failure_Message(const std::string& ini_path, const std::string& os_error) {
  return "■設定ファイルを読み込めません\n" + Path_Text(ini_path) + "\n" + os_error;
}

std::string Fatal_Message(int code, const std::string& upper_line) {
  return "エラーが発生しています\nエラーコード：" + Num_Text(code) + "\nエラー情報：" + upper_line +
         "\n継続不可能なエラーのため終了します";
}

std::string Text_File_Head_Text() { return "転送テキストデータファイル名："; }

// Both marks may appear, the CSV one first.
std::string Transfer_File_Head_Text(bool csv, bool fixed_name) {
  std::string text = "送信ファイル名：";
  if (csv) text += "（ＣＳＶ）";
  if (fixed_name) text += "（固定）";
  return text;
}

std::string Encoding_Mark_Text(const std::string& encoding_text) { return "（" + encoding_text + "）"; }

// Counts characters, not bytes, and shortens a name over kMax_Marked_Sheet_Chars to one character
// less plus "…", so the result keeps to the limit. If the limit were 5, "abcdefg" would become
// "abcd…".
std::string Sheet_Mark_Text(const std::string& sheet) {
  // Cut between UTF-8 sequences: a byte that begins one is no continuation byte.
  std::size_t chars = 0;
  std::size_t cut = sheet.size();
  for (std::size_t i = 0; i < sheet.size(); ++i) {
    if ((static_cast<unsigned char>(sheet[i]) & 0xC0) == 0x80) continue;
    if (chars == kMax_Marked_Sheet_Chars - 1 && cut == sheet.size()) cut = i;
    ++chars;
  }
  // A name of exactly the limit is shown whole, although `cut` was set on the way.
  if (chars <= kMax_Marked_Sheet_Chars) return "［" + Sheet_Name_Text(sheet) + "］";
  return "［" + Sheet_Name_Text(sheet.substr(0, cut)) + "…］";
}

std::string Open_File_Title_Text() { return "ファイルの指定"; }

// Each entry is a name and its patterns, both ended by "|"; the patterns are separated by ";".
std::string Transfer_File_Filter_Text() {
  // The first entry is the one the dialog opens with.
  return "Text File (*.CSV;*.TXT;*.QVX)|*.CSV;*.TXT;*.QVX|"
         "表計算ファイル (*.xlsx;*.xlsm;*.ods;*.xls)|*.xlsx;*.xlsm;*.ods;*.xls|"
         "All Files (*.*)|*.*|";
}

std::string Text_File_Filter_Text() { return "Text File (*.txt;*.log)|*.txt;*.log|All Files (*.*)|*.*|"; }

std::string Choose_Sheet_Prompt_Text() { return "送信するシートを選んで下さい"; }

std::string Choose_Sheet_Caption_Text() { return "シートの選択"; }

std::string Choose_Device_Prompt_Text(const std::string& port_item) {
  return port_item + "で使う機器を選んで下さい";
}

std::string Choose_Device_Caption_Text() { return "ｼﾘｱﾙﾎﾟｰﾄの割り当て"; }

std::string No_Assignment_Text() { return "割り当てなし"; }

// For node "ttyUSB0" the path "/dev/ttyUSB0" adds nothing, while a longer path with another ending
// follows in brackets. The size test comes first because the subtraction is unsigned and would
// wrap for a path shorter than the node.
std::string Device_Entry_Text(const std::string& node, const std::string& name, const std::string& path) {
  std::string text = node;
  if (!name.empty()) text += "  " + name;
  if (path.size() > node.size() && path.compare(path.size() - node.size(), node.size(), node) != 0)
    text += "  (" + path + ")";  // a stable name that does not end in the node: say where it leads
  return text;
}

std::string Port_Assign_Failure_Message(const std::string& port_item, const std::string& os_error) {
  return "■" + port_item + "の割り当てを保存できませんでした\n" + os_error;
}

std::string No_Fixed_Title_Message() {
  return "■タイトルが入力されていません\nタイトル固定を設定している場合はファイル名を入力して下さい";
}

std::string Name_Unfit_Message() {
  return "■このファイルは転送ファイルに指定できません\n"
         "ファイル名かフォルダ名に改行があります";
}

std::string Title_Unfit_Message() {
  return "■タイトルに改行と \" は使えません\nタイトルを入力し直して下さい";
}

std::string Name_Not_Cp932_Message(const std::string& path) {
  return "■このファイルは転送ファイルに指定できません\n"
         "ファイル名かフォルダ名にシフトＪＩＳで書けない文字があります\n" +
         Path_Text(path);
}

std::string No_Mode_Message() { return "■通信方式が選択されていません\n一覧から通信方式を選んで下さい"; }

std::string No_Port_Message() {
  return "■通信に使うｼﾘｱﾙﾎﾟｰﾄが選択されていません\n一覧からｼﾘｱﾙﾎﾟｰﾄを選んで下さい";
}

std::string No_Speed_Message() { return "■通信速度が選択されていません\n一覧から通信速度を選んで下さい"; }

std::string No_Transfer_File_Message() { return "■送信するファイル名を正しく指定して下さい"; }

std::string No_Preview_File_Message() { return "■送信するファイル名を正しく指定して下さい"; }

std::string Bad_Csv_Message() { return "■指定されたＣＳＶ形式ファイルに問題があります"; }

std::string Not_Viewer_Data_Message() {
  return "■指定されたファイルはパソコンビューア形式データではありません\n"
         "データがＣＳＶ形式の場合は設定変更でCSV にチェックマークを付けて下さい";
}

std::string No_Method_Message() {
  return "■送信方法が指定されていません\n/OPT （光通信）　または\n/OP15 （レベルコンバータ）を指定して下さい";
}

std::string Not_Sent_Message() { return "■データを最後まで送信できませんでした"; }

// The sentence names the total before the delivered bytes, the reverse of the parameters.
std::string Not_Sent_Message(std::int64_t delivered, std::int64_t total) {
  return Not_Sent_Message() + "\nザウルスが受け取ったのは " + Num_Digits(total) + " バイト中 " +
         Num_Digits(delivered) + " バイトです。送信開始でファイル全体をもう一度送ります";
}

std::string Sent_Line_Text(const Local_Time& at, const std::string& path, std::int64_t bytes) {
  // The system's separator and "/" both end the folder part; a path with neither is taken as the
  // name.
  const std::size_t cut = path.find_last_of(std::string(1, os::Path_Separator()) + "/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return two(at.hour) + ":" + two(at.minute) + " " + Path_Text(name) + " を送りました（" + Num_Digits(bytes) +
         " バイト）";
}

// Hours appear only when there are any, and the first part is not padded: 125 gives "2:05" and
// 3725 gives "1:02:05". A negative time counts as 0 and gives "0:00".
std::string Duration_Text(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = seconds / 60 % 60;
  if (hours > 0) return std::to_string(hours) + ":" + two(minutes) + ":" + two(seconds % 60);
  return std::to_string(minutes) + ":" + two(seconds % 60);
}

std::string Send_Time_Text(std::int64_t elapsed_s, std::int64_t left_s, bool estimated,
                           std::int64_t bytes_per_s) {
  std::string text = "経過 " + Duration_Text(elapsed_s);
  if (left_s >= 0)
    text +=
        estimated ? "　残り 約 " + Duration_Text(left_s) + "（見積もり）" : "　残り " + Duration_Text(left_s);
  if (bytes_per_s > 0) text += "　" + Num_Digits(bytes_per_s) + " バイト/秒";
  return text;
}

std::string Csv_Title_Prompt_Text() { return "■タイトルを入力してください\n全角文字で９文字以内"; }

std::string Csv_Title_Caption_Text() { return "タイトル入力"; }

std::string Csv_Title_Proposed_Text() { return "パソコンビューア"; }

std::string No_Title_Given_Message() { return "■タイトル名が入力されていません\nタイトルを入力して下さい"; }

std::string Preview_No_Temp_Dir_Text() { return "変換用の一時フォルダを作れません"; }

std::string Preview_Csv_Stopped_Text() { return "ＣＳＶ変換が止まりました"; }

std::string Preview_Unreadable_Text() { return "ファイルを読み込めません"; }

// Without a system error text the colon is dropped as well.
std::string Reading_Not_Saved_Message(const std::string& os_error) {
  const std::string text = "■この読み方を次の送信のために保存できませんでした";
  return os_error.empty() ? text : text + "：" + os_error;
}

}  // namespace korvend
