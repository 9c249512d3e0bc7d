/*
 * Turns link events and failed opens into finished texts, without touching a port or keeping
 * state. Port failures are put together in layers: the form that takes only a Port_Error makes its
 * detail with Port_Detail, the next one adds the line from Port_Advice, and the shortest joins the
 * detail to the five fixed lines. Device, group and user names pass through os::Cp932_Text first,
 * because the literals around them are CP932.
 */
#include "link/messages.h"

#include "base/platform.h"
#include "base/text.h"
#include "link/protocol.h"
#include "link/system_reason.h"

namespace korvend {

std::string No_Connection_Message() {
  return "■ザウルスの受信準備ができていません\nデバッグ情報：コネクションフェーズで応答無し";
}

std::string No_Syn_Message(std::int32_t number) {
  return "■通信異常が発生しました\nデバッグ情報：データブロック" + Num_Text(number) + "で SYN が返らない";
}

std::string No_Ack_Message(std::int32_t number) {
  return "■通信エラーが発生しました\nデバッグ情報：データブロック" + Num_Text(number) +
         "で ACK タイムオーバー";
}

std::string Zaurus_Cancelled_Message() { return "ザウルス側で受信を中断しました"; }

std::string Send_Cancelled_Message() { return "■送信を中断しました"; }

std::string Line_Cancelled_Message() { return "■通信を中断しました"; }

std::string Line_Gone_Message() { return "■通信アダプタまたはケーブルが外れました"; }

std::string End_Held_Message() { return "■通信異常が発生しました\nデバッグ情報：終端マークで XON が返らない"; }

std::string Too_Large_Message(std::int64_t size) {
  // The limit is printed from kLargest_Optical_File, so the text follows the constant.
  return "■ファイルが大きすぎるため光通信では送信できません\n"
         "光通信で送信できるのは " +
         Num_Digits(kLargest_Optical_File) + " バイトまでです（このファイルは " + Num_Digits(size) + " バイト）";
}

std::string Port_Unavailable_Message() {
  return "■指定されたポートは使えません\n"
         "\n"
         "　他の機器でポートが利用されているか\n"
         "　ポートが存在しません\n"
         "　他のポートを指定して下さい";
}

std::string Port_Message(int port_number, std::string_view detail) {
  return Port_Unavailable_Message() + "\nCOM" + std::to_string(port_number) + " → " + std::string(detail);
}

}  // namespace korvend

namespace korvend {

std::string Port_Message(int port_number, std::string_view detail, const Port_Error& error) {
  const std::string advice = Port_Advice(error);
  // Joining an empty advice would leave a blank line before the COM line.
  if (advice.empty()) return Port_Message(port_number, detail);
  return Port_Unavailable_Message() + "\n" + advice + "\nCOM" + std::to_string(port_number) + " → " +
         std::string(detail);
}

std::string Port_Message(int port_number, const Port_Error& error) {
  return Port_Message(port_number, Port_Detail(error), error);
}

std::string Port_Advice(const Port_Error& error) {
  switch (error.fault) {
    case Port_Fault::Permission: {
      if (error.group.empty()) return "このポートを使う権限がありません";
      const std::string group = os::Cp932_Text(error.group);
      // The shell fills in $USER when the command is pasted. Note_Permission sets `member` only
      // with a user name at hand, so its errors do not bring the placeholder into the message
      // about logging in again.
      const std::string user = error.user.empty() ? std::string("$USER") : os::Cp932_Text(error.user);
      if (error.member) {
        return user + " は " + group +
               " グループに入っていますが、まだ有効ではありません: ログインし直して下さい";
      }
      return "このポートを使うには " + group + " グループに入って下さい: sudo adduser " + user + " " + group +
             " を実行し、ログインし直して下さい";
    }
    case Port_Fault::Busy:
      return "他のプログラムがこのポートを使っています: "
             "そのプログラムを終了するか、他のポートを指定して下さい";
    case Port_Fault::Not_Found:
      return "このポートはこのパソコンにありません: 通信アダプタがつながっているか確かめて下さい";
    case Port_Fault::Not_Serial:
      return "この装置はシリアルポートではありません: 他のポートを指定して下さい";
    default:
      return {};
  }
}

std::string Port_Detail(const Port_Error& error) {
  // Check_Open fails before a device is chosen, so `device` is still empty and would leave a bare
  // colon.
  if (error.fault == Port_Fault::Properties) return error.problem;
  std::string note;
  switch (error.fault) {
    case Port_Fault::Not_Serial:
      note = "not a serial device";
      break;
    case Port_Fault::Permission:
      if (!error.group.empty()) note = "group " + os::Cp932_Text(error.group);
      break;
    case Port_Fault::Line_Settings:
      note = "line settings refused";
      break;
    case Port_Fault::Time_Outs:
      note = "time-outs refused";
      break;
    case Port_Fault::No_Thread:
      note = "no thread for writing";
      break;
    default:
      break;
  }
  std::string text = os::Cp932_Text(error.device) + ":";
  if (error.system_code != 0) text += " " + System_Reason(error.system_code);
  // The brackets set the note apart from a reason: with code 0, device /dev/ttyS0 and Not_Serial
  // the text is "/dev/ttyS0: not a serial device".
  if (!note.empty()) text += error.system_code != 0 ? " (" + note + ")" : " " + note;
  return text;
}

}  // namespace korvend
