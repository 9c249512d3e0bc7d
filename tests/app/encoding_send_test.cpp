// Send mode and the first screen with sources in UTF-8 and UTF-16: what goes
// on the line is what the same file in Shift-JIS gives; replaced characters
// are told before anything is sent; the file line names the encoding.
#include <gtest/gtest.h>

#include "app/send_fixture.h"

namespace korvend::test {
namespace {

std::string Bytes(std::u8string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

std::string Utf16_Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

using Encoding_Send = Send_Test;

TEST_F(Encoding_Send, SendModeSendsTheShiftJisBytes) {
  struct Case {
    const char* name;
    std::string command;  // without the file
    std::string sjis, other;
  };
  const std::string viewer = "\"F\",\"1\",\" \",\"果物               2024/10/15 09:30\",\"1\",\"1\"\r\n"
                             "\"W\",\"6\"\r\n\"A\",\"l\"\r\n\"D\",\"りんご\"\r\n";
  const Case cases[] = {
      {"LibreOffice CSV", " /CSV /T:FRUIT /OP15", "品名,数量\r\nりんご,３\r\n", Bytes(u8"品名,数量\nりんご,３\n")},
      {"Excel CSV UTF-8", " /CSV /T:FRUIT /OPT", "品名,数量\r\nりんご,３\r\n",
       "\xEF\xBB\xBF" + Bytes(u8"品名,数量\r\nりんご,３\r\n")},
      {"UTF-16 CSV", " /CSV /T:FRUIT /OP15", "品名,数量\r\nりんご,３\r\n", Utf16_Le(u"品名,数量\r\nりんご,３\r\n")},
      {"UTF-8 viewer data", " /OP15", viewer,
       Bytes(u8"\"F\",\"1\",\" \",\"果物               2024/10/15 09:30\",\"1\",\"1\"\r\n"
             u8"\"W\",\"6\"\r\n\"A\",\"l\"\r\n\"D\",\"りんご\"\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sent[2];
    for (int i = 0; i < 2; ++i) {
      Fresh();
      Write(App_File("FRUIT.DAT"), i == 0 ? c.sjis : c.other);
      Start("/F:FRUIT.DAT" + c.command);
      Send();
      EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
      EXPECT_TRUE(dialogs().messages.empty());
      sent[i] = c.command.find("/OPT") != std::string::npos ? Optical() : Cable();
    }
    EXPECT_NE(sent[0].find("りんご"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[1], sent[0]);
  }
}

TEST_F(Encoding_Send, ReplacedCharactersAreToldBeforeTheTransfer) {
  Write(App_File("FRUIT.CSV"), Bytes(u8"品名,記号\n桃,\U0001F351\n"));
  Start("/F:FRUIT.CSV /CSV /T:FRUIT /OP15");
  std::size_t written_at_notice = 1;
  dialogs().on_message = [&](const std::string&) { written_at_notice = port().Written().size(); };
  Send();
  EXPECT_EQ(dialogs().messages,
            std::vector<std::string>{"■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 2 行目の文字 U+1F351 です"});
  EXPECT_EQ(written_at_notice, 0u) << "the notice comes before anything is sent";
  EXPECT_NE(Cable().find("\"D\",\"桃\",\"〓\""), std::string::npos);
  EXPECT_EQ(window().end_codes, std::vector<int>{kExit_Normal});
}

TEST_F(Encoding_Send, TheChoiceOfTheCommandLine) {
  // CA A4 alone is kept as Shift-JIS (ﾊ､) unless UTF-8 is asked for.
  for (Encoding_Choice choice : {Encoding_Choice::Auto, Encoding_Choice::Utf8}) {
    Fresh();
    Write(App_File("A.CSV"), "\xCA\xA4\r\n");
    program().Set_Encoding_Choice(choice);
    Start("/F:A.CSV /CSV /T:T /OP15");
    Send();
    const bool utf8 = choice == Encoding_Choice::Utf8;
    EXPECT_NE(Cable().find(utf8 ? "\"D\",\"〓\"" : "\"D\",\"ﾊ､\""), std::string::npos)
        << Cable();
    EXPECT_EQ(dialogs().messages.size(), utf8 ? 1u : 0u);
  }
}

TEST_F(Encoding_Send, TheFileLineNamesTheEncoding) {
  struct Case {
    std::string bytes;
    const char* mark;
  };
  const Case cases[] = {
      {"品名,数量\r\n", ""},
      {Bytes(u8"品名,数量\n"), "（UTF-8 → シフトJIS）"},
      {"\xEF\xBB\xBF" "a,b\r\n", "（UTF-8 → シフトJIS）"},
      {Utf16_Le(u"a,b\r\n"), "（UTF-16LE → シフトJIS）"},
      {"\xFE\xFF", "（UTF-16BE → シフトJIS）"},
  };
  for (const Case& c : cases) {
    Fresh();
    const std::string file = App_File("FRUIT.CSV");
    Write(file, c.bytes);
    Start("/F:FRUIT.CSV /CSV");
    EXPECT_EQ(window().captions[Control::lbl_env1_3], std::string("送信ファイル名：") + c.mark + file);
  }
}

}  // namespace
}  // namespace korvend::test
